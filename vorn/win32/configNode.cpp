// The tree operations of ConfigNode; the text format is in configFormat.cpp.
#include "configNode.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "misc/qy_heap.h"

namespace {
// A null name matches an empty one, so getNode(nullptr) finds an unnamed block. Names compare by
// exact bytes, case included.
bool same_name(const String& s, const char* name) {
  if (!name) name = "";
  size_t l = strlen(name);
  return size_t(s.len()) == l && memcmp(s.ptr(), name, l) == 0;
}

// A number must start the value: strtol and strtod would otherwise answer 0.
bool starts_number(const char* text, const char* end) { return end != text; }
}  // namespace

void* ConfigNode::operator new(size_t bytes) {
  void* p = dlmalloc(bytes);
  ASSERT(p);
  return p;
}

void ConfigNode::operator delete(void* p) { dlfree(p); }

ConfigNode::ConfigNode(const char* n) : name(n) {}

ConfigNode::ConfigNode(const ConfigNode& other) : name(other.name), entries(other.entries) {
  for (ConfigNode* c : other.children) {
    ConfigNode* copy = new ConfigNode(*c);
    // The recursive copy leaves its own top node without a parent, so the link is set here, one
    // level at a time.
    copy->parent = this;
    children.push(copy);
  }
}

ConfigNode::~ConfigNode() { clear(); }

// Deleting a child runs its destructor, which clears its own subtree in turn. No destructor
// touches the parent's list, so the dangling pointers are dropped right after the loop.
void ConfigNode::clear() {
  for (ConfigNode* c : children) delete c;
  children.clear();
  entries.clear();
  name = nullptr;
}

// A negative start counts as 0. Passing the last result plus 1 steps through entries that share a
// name; -1 ends the search.
int ConfigNode::findEntry(const char* n, int start) const {
  for (int i = start < 0 ? 0 : start; i < entries.num; i++)
    if (same_name(entries[i].name, n)) return i;
  return -1;
}

int ConfigNode::findNode(const char* n, int start) const {
  for (int i = start < 0 ? 0 : start; i < children.num; i++)
    if (same_name(children[i]->name, n)) return i;
  return -1;
}

const char* ConfigNode::getStr(const char* n, const char* def) const {
  int i = findEntry(n, 0);
  return i < 0 ? def : entries[i].value.ptr();
}

int ConfigNode::getInt(const char* n, int def) const {
  int i = findEntry(n, 0);
  if (i < 0) return def;
  const char* text = entries[i].value.ptr();
  char* end;
  // Base 0 lets the prefix choose: "0x10" gives 16, "010" gives 8. Text after the number is
  // ignored, so "12 px" gives 12, while "px" gives def.
  long v = strtol(text, &end, 0);
  return starts_number(text, end) ? int(v) : def;
}

double ConfigNode::getFloat(const char* n, double def) const {
  int i = findEntry(n, 0);
  if (i < 0) return def;
  const char* text = entries[i].value.ptr();
  char* end;
  double v = strtod(text, &end);
  return starts_number(text, end) ? v : def;
}

ConfigNode* ConfigNode::getNode(const char* n, int start) const {
  int i = findNode(n, start);
  return i < 0 ? nullptr : children[i];
}

ConfigNode& ConfigNode::getOrAddNode(const char* n) {
  ConfigNode* c = getNode(n, 0);
  return c ? *c : addNode(n, -1);
}

ConfigNode& ConfigNode::addNode(const char* n, int at) {
  ConfigNode* c = new ConfigNode(n);
  c->parent = this;
  // Any position outside the list, such as the default -1, appends.
  if (at < 0 || at > children.num) at = children.num;
  children.insert(at, 1, &c);
  return *c;
}

void ConfigNode::removeNode(int at) {
  if (at < 0 || at >= children.num) return;
  // The child does not unlink itself, so its slot must be erased as well.
  delete children[at];
  children.erase(at, 1);
}

// Adds a second entry when the name exists already, and lookups keep finding the earlier one;
// setStr replaces instead.
void ConfigNode::addEntry(const char* n, const char* begin, const char* end) {
  Entry& e = entries.push();
  e.name = n;
  if (begin) e.value.set(begin, int(end ? end - begin : strlen(begin)));
}

void ConfigNode::setStr(const char* n, const char* begin, const char* end) {
  int i = findEntry(n, 0);
  if (i < 0) return addEntry(n, begin, end);
  if (begin)
    entries[i].value.set(begin, int(end ? end - begin : strlen(begin)));
  else
    entries[i].value = nullptr;
}

void ConfigNode::setInt(const char* n, int value) {
  // The longest int, "-2147483648", needs 12 bytes with its terminator.
  char buf[16];
  snprintf(buf, sizeof buf, "%d", value);
  setStr(n, buf);
}
