// Shared state: string interning and the cycle collector.
//
// The collector first finds its roots by trial deletion: every reference one
// collectable holds to another is taken off the target's count, and whatever
// keeps a count is held from outside the chain (the host, native code, the
// shared state's tables) and is a root. Marking from the roots finds the live
// set; every unmarked collectable is then broken: kept alive while all of them
// drop their references, and released, which frees it.
#include "sqstate.h"

#include "sqclass.h"
#include "sqfuncproto.h"
#include "sqtable.h"
#include "sqvm.h"

// Long strings hash a sample (eight words spread over the head and the whole
// 16-byte tail): building a string piece by piece interns each intermediate,
// and full hashing would make that quadratic in hashing as well as in copying.
static SQHash hash_string(const SQChar* s, SQInteger len) {
  if (len > 64) {
    uint64_t h = 0xcbf29ce484222325ull ^ uint64_t(len);
    SQInteger step = (len - 16) / 8;
    auto mix = [&h](const SQChar* at) {
      uint64_t w;
      memcpy(&w, at, sizeof w);
      h = (h ^ w) * 0x100000001b3ull;
      h ^= h >> 29;
    };
    for (int k = 0; k < 8; k++) mix(s + k * step);
    mix(s + len - 16);
    mix(s + len - 8);
    return SQHash(h ^ (h >> 32));
  }
  uint32_t h = 2166136261u ^ uint32_t(len);
  for (SQInteger i = 0; i < len; i++) h = (h ^ uint8_t(s[i])) * 16777619u;
  return h;
}

SQSharedState::SQSharedState() { resizeStrings(64); }

void SQSharedState::init() {
  _metamethodsmap = sq_newtable_object(this, MT_LAST);
  const char* names[] = {
#define SQ_MM_NAME(id, name) name,
      SQ_METAMETHODS(SQ_MM_NAME)
#undef SQ_MM_NAME
  };
  for (SQInteger i = 0; i < MT_LAST; i++) {
    _metamethodnames[i] = newString(names[i]);
    _table(_metamethodsmap)->newSlot(_metamethodnames[i], SQObjectPtr(i));
  }
  _consttable = sq_newtable_object(this);
  _registry = sq_newtable_object(this);
  _refs = sq_newtable_object(this);
  _nativesource = newString("NATIVE");
  _constructoridx = newString("constructor");
  _missingindex = newString("the index doesn't exist");
}

SQSharedState::~SQSharedState() {
  for (SQInteger i = 0; i < _stringslots; i++)
    for (SQString* s = _strings[i]; s; s = s->_next) s->_sharedstate = nullptr;
  sq_vm_free(_strings, sizeof(SQString*) * size_t(_stringslots));
  sq_vm_free(_scratchpad, size_t(_scratchpadsize));
}

void SQSharedState::resizeStrings(SQInteger slots) {
  auto** fresh = static_cast<SQString**>(sq_vm_malloc(sizeof(SQString*) * size_t(slots)));
  if (!fresh) throw SQOutOfMemory();
  memset(fresh, 0, sizeof(SQString*) * size_t(slots));
  for (SQInteger i = 0; i < _stringslots; i++) {
    for (SQString* s = _strings[i]; s;) {
      SQString* next = s->_next;
      SQHash slot = s->_hash & SQHash(slots - 1);
      s->_next = fresh[slot];
      fresh[slot] = s;
      s = next;
    }
  }
  sq_vm_free(_strings, sizeof(SQString*) * size_t(_stringslots));
  _strings = fresh;
  _stringslots = slots;
}

SQString* SQSharedState::newString(const SQChar* s, SQInteger len) {
  if (len < 0) len = SQInteger(strlen(s));
  if (len == 0) s = "";  // an empty buffer may come as a null pointer
  SQHash h = hash_string(s, len);
  for (SQString* str = _strings[h & SQHash(_stringslots - 1)]; str; str = str->_next)
    if (str->_hash == h && str->_len == len && memcmp(str->_val, s, size_t(len)) == 0) return str;
  SQString* str = new (size_t(len)) SQString();
  str->_sharedstate = nullptr;
  str->_len = len;
  str->_hash = h;
  memcpy(str->_val, s, size_t(len));
  str->_val[len] = 0;
  return internNew(str);
}

// Joined strings are nearly always new: the text is written once, into the new
// string, and only a string already interned with that text costs the copy.
SQString* SQSharedState::newJoinedString(const SQChar* a, SQInteger la, const SQChar* b, SQInteger lb) {
  SQInteger len = la + lb;
  SQString* str = new (size_t(len)) SQString();
  str->_sharedstate = nullptr;
  str->_len = len;
  if (la) memcpy(str->_val, a, size_t(la));
  if (lb) memcpy(str->_val + la, b, size_t(lb));
  str->_val[len] = 0;
  str->_hash = hash_string(str->_val, len);
  for (SQString* old = _strings[str->_hash & SQHash(_stringslots - 1)]; old; old = old->_next) {
    if (old->_hash == str->_hash && old->_len == len && memcmp(old->_val, str->_val, size_t(len)) == 0) {
      delete str;
      return old;
    }
  }
  return internNew(str);
}

// Links a string known not to be interned yet into the table.
SQString* SQSharedState::internNew(SQString* str) {
  if (_stringcount >= _stringslots) {
    try {
      resizeStrings(_stringslots * 2);
    } catch (...) {
      delete str;
      throw;
    }
  }
  str->_sharedstate = this;
  SQString*& head = _strings[str->_hash & SQHash(_stringslots - 1)];
  str->_next = head;
  head = str;
  _stringcount++;
  return str;
}

void SQSharedState::removeString(SQString* s) {
  SQString** link = &_strings[s->_hash & SQHash(_stringslots - 1)];
  while (*link != s) link = &(*link)->_next;
  *link = s->_next;
  _stringcount--;
}

SQString::~SQString() {
  if (_sharedstate) _sharedstate->removeString(this);
}

SQString* sq_newstring(SQSharedState* ss, const SQChar* s, SQInteger len) { return ss->newString(s, len); }

SQTable* sq_newtable_object(SQSharedState* ss, SQInteger hint) { return new SQTable(ss, hint); }

SQChar* SQSharedState::scratchPad(SQInteger size) {
  if (size > _scratchpadsize) {
    SQInteger n = size + size / 2 + 64;
    void* p = sq_vm_realloc(_scratchpad, size_t(_scratchpadsize), size_t(n));
    if (!p) throw SQOutOfMemory();
    _scratchpad = static_cast<SQChar*>(p);
    _scratchpadsize = n;
  }
  return _scratchpad;
}

SQInteger SQSharedState::metaMethodIndex(const SQObject& name) const {
  SQObjectPtr idx;
  if (name._type != OT_STRING || !_table(_metamethodsmap)->get(name, idx)) return -1;
  return _integer(idx);
}

void SQCollector::mark(const SQObject& o) {
  switch (o._type) {
    case OT_TABLE:
    case OT_ARRAY:
    case OT_USERDATA:
    case OT_CLOSURE:
    case OT_NATIVECLOSURE:
    case OT_GENERATOR:
    case OT_THREAD:
    case OT_CLASS:
    case OT_INSTANCE:
    case OT_OUTER:
      markObject(static_cast<SQCollectable*>(o._unVal.pRefCounted));
      break;
    default:
      break;
  }
}

SQInteger SQSharedState::collectGarbage(SQVM* vm, SqVec<SQObjectPtr>* resurrected) {
  SQCollector gc;
  SQObjectPtr* roots[] = {&_metamethodsmap, &_consttable, &_registry, &_refs, &_table_default_delegate,
                          &_array_default_delegate, &_string_default_delegate, &_number_default_delegate,
                          &_closure_default_delegate, &_generator_default_delegate, &_thread_default_delegate,
                          &_class_default_delegate, &_instance_default_delegate, &_weakref_default_delegate};
  for (SQCollectable* c = _gc_chain; c; c = c->_next) c->_gcrefs = SQInteger(c->_uiRef);
  gc.subtract = true;
  for (SQCollectable* c = _gc_chain; c; c = c->_next) c->mark(gc);
  gc.subtract = false;
  for (SQCollectable* c = _gc_chain; c; c = c->_next)
    if (c->_gcrefs > 0) gc.markObject(c);
  for (SQObjectPtr* r : roots) gc.mark(*r);
  gc.markObject(vm);
  if (_rootvm) gc.markObject(_rootvm);
  while (!gc.gray.empty()) {
    SQCollectable* c = gc.gray.back();
    gc.gray.pop_back();
    c->mark(gc);
  }
  SqVec<SQCollectable*> dead;
  for (SQCollectable* c = _gc_chain; c; c = c->_next) {
    if (!c->_marked) {
      dead.push_back(c);
      c->_uiRef++;
    }
  }
  for (SQCollectable* c = _gc_chain; c; c = c->_next) c->_marked = false;
  if (resurrected) {
    for (SQCollectable* c : dead)
      if (c->type() != OT_OUTER) resurrected->push_back(SQObjectPtr(c->type(), c));
  } else {
    for (SQCollectable* c : dead) c->finalize();
  }
  SQInteger n = SQInteger(dead.size());
  for (SQCollectable* c : dead)
    if (--c->_uiRef == 0) sq_release_object(c);
  return n;
}

void SQSharedState::finalizeAll() {
  SqVec<SQCollectable*> all;
  for (SQCollectable* c = _gc_chain; c; c = c->_next) {
    all.push_back(c);
    c->_uiRef++;
  }
  for (SQCollectable* c : all) c->finalize();
  for (SQCollectable* c : all)
    if (--c->_uiRef == 0) sq_release_object(c);
}
