// Classes and instances. A class maps each member name to an index tagged as a
// field (a per-instance value, copied from `_defaultvalues` at creation) or as a
// method (shared by all instances, in `_methods`; static members live there too).
// An instance is the class pointer plus one value per field.
#pragma once
#include "sqstate.h"
#include "sqtable.h"

struct SQClassMember {
  SQObjectPtr val;
  SQObjectPtr attrs;
};

#define SQ_MEMBER_FIELD 0x02000000
#define SQ_MEMBER_METHOD 0x01000000
#define SQ_MEMBER_INDEX(i) ((i) & 0x00FFFFFF)

struct SQClass : SQCollectable {
  SQTable* _members;
  SQClass* _base;
  SqVec<SQClassMember> _defaultvalues;
  SqVec<SQClassMember> _methods;
  SQObjectPtr _metamethods[MT_LAST];
  SQObjectPtr _attributes;
  SQUserPointer _typetag = nullptr;
  SQRELEASEHOOK _hook = nullptr;
  SQInteger _constructoridx = -1;
  SQInteger _udsize = 0;
  bool _locked = false;

  SQClass(SQSharedState* ss, SQClass* base);
  ~SQClass() override;
  void mark(SQCollector& gc) override;
  void finalize() override;
  SQObjectType type() const override { return OT_CLASS; }
  // Adds or replaces a member; false when the class is locked and the member is new.
  bool newSlot(const SQObject& key, const SQObject& val, bool isStatic);
  bool get(const SQObject& key, SQObjectPtr& out) const;
  bool setAttributes(const SQObject& key, const SQObject& attrs);
  bool getAttributes(const SQObject& key, SQObjectPtr& out) const;
  SQInteger next(SQInteger pos, SQObjectPtr& key, SQObjectPtr& val) const;
  SQInstance* createInstance();
  const SQObjectPtr* metaMethod(SQMetaMethod mm) const {
    return _metamethods[mm]._type == OT_NULL ? nullptr : &_metamethods[mm];
  }
};

struct SQInstance : SQCollectable {
  SQClass* _class = nullptr;
  SQUserPointer _userpointer = nullptr;
  SQRELEASEHOOK _hook = nullptr;
  SQInteger _nvalues;
  SQInteger _memsize;  // bytes of the allocation, user data included
  SQObjectPtr* _values;

  SQInstance(SQSharedState* ss, SQClass* c);
  ~SQInstance() override;
  void mark(SQCollector& gc) override;
  void finalize() override;
  SQObjectType type() const override { return OT_INSTANCE; }
  bool get(const SQObject& key, SQObjectPtr& out) const {
    const SQObject* v = slot(key);
    if (!v) return false;
    out = sq_deref_weak(*v);
    return true;
  }
  // The stored value of a field or method, weak references not followed.
  const SQObject* slot(const SQObject& key) const;
  // The same by name; the dispatch loop's lookups, inline. With the node hint
  // of SQTable::findString for instructions that keep one.
  const SQObject* slot(const SQString* name) const { return _class ? member(_class->_members->findString(name)) : nullptr; }
  const SQObject* slot(const SQString* name, uint16_t& hint) const {
    return _class ? member(_class->_members->findString(name, hint)) : nullptr;
  }
  // A field by name, to be set, or null (a method is not one).
  SQObjectPtr* field(const SQString* name, uint16_t& hint) {
    const SQTable::Node* n = _class ? _class->_members->findString(name, hint) : nullptr;
    if (!n || !(_integer(n->val) & SQ_MEMBER_FIELD)) return nullptr;
    return &_values[SQ_MEMBER_INDEX(_integer(n->val))];
  }
  // The value a class member table node stands for, or null.
  const SQObject* member(const SQTable::Node* n) const {
    if (!n) return nullptr;
    SQInteger idx = _integer(n->val);
    if (idx & SQ_MEMBER_FIELD) return &_values[SQ_MEMBER_INDEX(idx)];
    return &_class->_methods[size_t(SQ_MEMBER_INDEX(idx))].val;
  }
  bool set(const SQObject& key, const SQObject& val);
  bool instanceOf(const SQClass* c) const;
  SQInstance* clone() const;
  void* userData() { return reinterpret_cast<unsigned char*>(this + 1) + sizeof(SQObjectPtr) * _nvalues; }
};

SQInstance* sq_alloc_instance(SQSharedState* ss, SQClass* c);
