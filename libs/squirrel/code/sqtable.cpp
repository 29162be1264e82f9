#include "sqtable.h"

#include "sqstate.h"

SQHash sq_hash_value(const SQObject& key) {
  switch (key._type) {
    case OT_STRING:
      return _string(key)->_hash;
    case OT_INTEGER:
    case OT_BOOL: {
      uint32_t x = uint32_t(_integer(key));
      x ^= x >> 16;
      x *= 0x7feb352du;
      x ^= x >> 15;
      return x;
    }
    case OT_FLOAT: {
      uint32_t x;
      memcpy(&x, &_float(key), 4);
      return x * 2654435761u;
    }
    default: {
      uint64_t p = key._unVal.raw;
      return SQHash((p >> 4) ^ (p >> 20));
    }
  }
}

// Keys match by their bits: -0.0 and 0.0 are two keys, as is every NaN its own.
static bool same_key(const SQObject& a, const SQObject& b) {
  return a._type == b._type && (a._type == OT_FLOAT ? memcmp(&a._unVal.fFloat, &b._unVal.fFloat, 4) == 0
                                                    : sq_rawequal(a, b));
}

SQTable::SQTable(SQSharedState* ss, SQInteger hint) : SQCollectable(ss) {
  if (hint > 0) {
    SQInteger cap = 4;
    while (cap < hint + hint / 2 + 1) cap <<= 1;
    rehash(cap);
  }
}

SQTable::~SQTable() {
  finalize();
}

void SQTable::finalize() {
  Node* nodes = _nodes;
  SQInteger cap = _capacity;
  _nodes = nullptr;
  _capacity = _count = _used = 0;
  setDelegate(nullptr);
  if (!nodes) return;
  for (SQInteger i = 0; i < cap; i++) nodes[i].~Node();
  sq_vm_free(nodes, size_t(cap) * sizeof(Node));
}

void SQTable::mark(SQCollector& gc) {
  if (_delegate) gc.markObject(_delegate);
  for (SQInteger i = 0; i < _capacity; i++) {
    if (_nodes[i].key._type == OT_NULL) continue;
    gc.mark(_nodes[i].key);
    gc.mark(_nodes[i].val);
  }
}

void SQTable::setDelegate(SQTable* d) {
  if (d) d->_uiRef++;
  SQTable* old = _delegate;
  _delegate = d;
  if (old) sq_release(SQObjectPtr(old));
}

const SQTable::Node* SQTable::firstSlot(const SQObject& key) const {
  if (!_capacity) return nullptr;
  SQHash h = key._type == OT_STRING ? _string(key)->_hash : sq_hash_value(key);
  return &_nodes[SQInteger(h) & (_capacity - 1)];
}

SQTable::Node* SQTable::find(const SQObject& key) const {
  if (key._type == OT_STRING) return findString(_string(key));
  if (!_capacity) return nullptr;
  SQInteger mask = _capacity - 1;
  SQInteger i = SQInteger(sq_hash_value(key)) & mask;
  for (;;) {
    Node& n = _nodes[i];
    if (n.key._type == OT_NULL) {
      if (!n.tomb) return nullptr;
    } else if (same_key(n.key, key)) {
      return &n;
    }
    i = (i + 1) & mask;
  }
}

bool SQTable::get(const SQObject& key, SQObjectPtr& out) const {
  Node* n = find(key);
  if (!n) return false;
  out = sq_deref_weak(n->val);
  return true;
}

bool SQTable::set(const SQObject& key, const SQObject& val) {
  Node* n = find(key);
  if (!n) return false;
  n->val = val;
  return true;
}

void SQTable::rehash(SQInteger capacity) {
  Node* old = _nodes;
  SQInteger oldcap = _capacity;
  void* mem = sq_vm_malloc(size_t(capacity) * sizeof(Node));
  if (!mem) throw SQOutOfMemory();
  _nodes = static_cast<Node*>(mem);
  for (SQInteger i = 0; i < capacity; i++) new (&_nodes[i]) Node();
  _capacity = capacity;
  _count = _used = 0;
  for (SQInteger i = 0; i < oldcap; i++) {
    if (old[i].key._type != OT_NULL) {
      Node* n = insertNode(old[i].key);
      n->val = std::move(old[i].val);
    }
    old[i].~Node();
  }
  if (old) sq_vm_free(old, size_t(oldcap) * sizeof(Node));
}

SQTable::Node* SQTable::insertNode(const SQObject& key) {
  SQInteger mask = _capacity - 1;
  SQInteger i = SQInteger(sq_hash_value(key)) & mask;
  Node* tomb = nullptr;
  for (;;) {
    Node& n = _nodes[i];
    if (n.key._type == OT_NULL) {
      if (!n.tomb) break;
      if (!tomb) tomb = &n;
    }
    i = (i + 1) & mask;
  }
  Node* n = tomb ? tomb : &_nodes[i];
  if (!tomb) _used++;
  n->tomb = false;
  n->key = key;
  _count++;
  return n;
}

void SQTable::newSlot(const SQObject& key, const SQObject& val) {
  if (Node* n = find(key)) {
    n->val = val;
    return;
  }
  if ((_used + 1) * 4 > _capacity * 3) {
    SQInteger cap = _capacity ? _capacity : 4;
    while ((_count + 1) * 2 > cap) cap <<= 1;
    if ((_count + 1) * 4 > cap * 3 || cap == _capacity) cap <<= 1;
    rehash(cap);
  }
  SQObjectPtr k(key), v(val);
  insertNode(k)->val = v;
}

bool SQTable::remove(const SQObject& key) {
  Node* n = find(key);
  if (!n) return false;
  SQObjectPtr k = std::move(n->key), v = std::move(n->val);
  n->tomb = true;
  _count--;
  return true;
}

SQInteger SQTable::next(SQInteger pos, SQObjectPtr& key, SQObjectPtr& val) const {
  for (SQInteger i = pos < 0 ? 0 : pos; i < _capacity; i++) {
    if (_nodes[i].key._type == OT_NULL) continue;
    key = _nodes[i].key;
    val = sq_deref_weak(_nodes[i].val);
    return i;
  }
  return -1;
}

void SQTable::clear() {
  Node* nodes = _nodes;
  SQInteger cap = _capacity;
  _nodes = nullptr;
  _capacity = _count = _used = 0;
  if (!nodes) return;
  for (SQInteger i = 0; i < cap; i++) nodes[i].~Node();
  sq_vm_free(nodes, size_t(cap) * sizeof(Node));
}

SQTable* SQTable::clone() const {
  SQTable* t = new SQTable(_sharedstate, _count);
  for (SQInteger i = 0; i < _capacity; i++)
    if (_nodes[i].key._type != OT_NULL) t->newSlot(_nodes[i].key, _nodes[i].val);
  t->setDelegate(_delegate);
  return t;
}
