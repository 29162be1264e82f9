// Tables: open addressing with linear probing over a power-of-two node array.
// A deleted node keeps its place as a tombstone until the next rehash, so an
// iteration by node index survives deletions made while it runs (foreach over a
// table that deletes its own slots). Keys never are null; integer 1 and float 1.0
// are different keys.
#pragma once
#include "sqobject.h"
#include "sqstate.h"

struct SQTable : SQCollectable {
  struct Node {
    SQObjectPtr key;
    SQObjectPtr val;
    bool tomb = false;
  };
  SQTable* _delegate = nullptr;
  Node* _nodes = nullptr;
  SQInteger _capacity = 0;  // power of two or 0
  SQInteger _count = 0;     // live keys
  SQInteger _used = 0;      // live keys plus tombstones

  explicit SQTable(SQSharedState* ss, SQInteger hint = 0);
  ~SQTable() override;
  void mark(SQCollector& gc) override;
  void finalize() override;
  SQObjectType type() const override { return OT_TABLE; }

  bool get(const SQObject& key, SQObjectPtr& out) const;
  // Only an existing key is overwritten.
  bool set(const SQObject& key, const SQObject& val);
  void newSlot(const SQObject& key, const SQObject& val);
  bool remove(const SQObject& key);
  // Iteration: from node index `pos`, finds the next live node; -1 at the end.
  SQInteger next(SQInteger pos, SQObjectPtr& key, SQObjectPtr& val) const;
  void clear();
  SQTable* clone() const;
  void setDelegate(SQTable* d);
  SQInteger countUsed() const { return _count; }
  Node* find(const SQObject& key) const;
  // The first slot a lookup of `key` reads.
  const Node* firstSlot(const SQObject& key) const;
  // Interned strings compare by identity: the hot lookup of names.
  Node* findString(const SQString* key) const {
    if (!_capacity) return nullptr;
    SQInteger mask = _capacity - 1;
    for (SQInteger i = SQInteger(key->_hash) & mask;; i = (i + 1) & mask) {
      Node& n = _nodes[i];
      if (n.key._unVal.pString == key && n.key._type == OT_STRING) return &n;
      if (n.key._type == OT_NULL && !n.tomb) return nullptr;
    }
  }

  // The same, trying first the node index a previous lookup left in `hint` (any
  // value is safe) and leaving the found node's index there.
  Node* findString(const SQString* key, uint16_t& hint) const {
    if (hint < _capacity && _nodes[hint].key._unVal.pString == key && _nodes[hint].key._type == OT_STRING)
      return &_nodes[hint];
    Node* n = findString(key);
    if (n && n - _nodes <= 0xFFFF) hint = uint16_t(n - _nodes);
    return n;
  }

 private:
  void rehash(SQInteger capacity);
  Node* insertNode(const SQObject& key);
};

SQHash sq_hash_value(const SQObject& key);
