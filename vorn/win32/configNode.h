// ConfigNode: a small tree of named text values and its text format of nested
// named blocks ("name = value" lines and "name { ... }" blocks, optional quotes
// with backslash escapes). The developer tools keep their state in it.
//
// Values are plain text; names need not be unique and lookups return the first
// match. A node owns its children, which live on the shared heap.
#pragma once

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"

class OutputStream;

class ConfigNode {
 public:
  struct Entry {
    String name;
    String value;  // null (empty) for an empty value
  };

  String name;  // empty for a root
  DynArray<Entry> entries;
  DynArray<ConfigNode*> children;
  ConfigNode* parent = nullptr;  // null for a root and for a copy's top node

  explicit ConfigNode(const char* name = nullptr);
  ConfigNode(const ConfigNode& other);
  ConfigNode& operator=(const ConfigNode&) = delete;
  ~ConfigNode();

  static void* operator new(size_t bytes);
  static void operator delete(void* p);

  // Deletes every child and entry and the node's own name.
  void clear();

  int findEntry(const char* name, int start = 0) const;
  int findNode(const char* name, int start = 0) const;
  bool hasValue(const char* name) const { return findEntry(name, 0) >= 0; }
  const char* getStr(const char* name, const char* def) const;
  int getInt(const char* name, int def) const;
  double getFloat(const char* name, double def) const;

  ConfigNode* getNode(const char* name, int start = 0) const;
  ConfigNode& getOrAddNode(const char* name);
  ConfigNode& addNode(const char* name, int at = -1);
  void removeNode(int at);

  // The value is [begin, end); a null end means up to the terminator.
  void addEntry(const char* name, const char* begin, const char* end = nullptr);
  void setStr(const char* name, const char* begin, const char* end = nullptr);
  void setInt(const char* name, int value);

  // Appends what the text holds; returns how many characters were read. Never
  // fails: what is not an item is skipped.
  int parse(const char* text, int length);
  bool load(const char* path);
  static ConfigNode* fromFile(const char* path);
  bool save(const char* path);
  void write(OutputStream& out, int indent);
};
