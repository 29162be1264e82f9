// State shared by a VM and all of its threads: the string intern table, the chain
// of collectable objects, the const table and registry, the default delegates of
// every type and the host's handlers.
#pragma once
#include "sqobject.h"

#define SQ_METAMETHODS(X)                                                                           \
  X(MT_ADD, "_add") X(MT_SUB, "_sub") X(MT_MUL, "_mul") X(MT_DIV, "_div") X(MT_UNM, "_unm")           \
  X(MT_MODULO, "_modulo") X(MT_SET, "_set") X(MT_GET, "_get") X(MT_TYPEOF, "_typeof")                  \
  X(MT_NEXTI, "_nexti") X(MT_CMP, "_cmp") X(MT_CALL, "_call") X(MT_CLONED, "_cloned")                  \
  X(MT_NEWSLOT, "_newslot") X(MT_DELSLOT, "_delslot") X(MT_TOSTRING, "_tostring")                     \
  X(MT_NEWMEMBER, "_newmember") X(MT_INHERITED, "_inherited")

enum SQMetaMethod {
#define SQ_MM_ENUM(id, name) id,
  SQ_METAMETHODS(SQ_MM_ENUM)
#undef SQ_MM_ENUM
      MT_LAST
};

// Gray worklist of the cycle collector: marking never recurses. In the
// subtract pass, visiting a reference takes it off the target's count instead.
struct SQCollector {
  bool subtract = false;
  SqVec<SQCollectable*> gray;
  void mark(const SQObject& o);
  void markObject(SQCollectable* c) {
    if (subtract) {
      c->_gcrefs--;
      return;
    }
    if (!c->_marked) {
      c->_marked = true;
      gray.push_back(c);
    }
  }
};

struct SQSharedState {
  SQString** _strings = nullptr;
  SQInteger _stringslots = 0;
  SQInteger _stringcount = 0;
  SQCollectable* _gc_chain = nullptr;
  SQVM* _rootvm = nullptr;  // the VM that owns this state

  SQObjectPtr _metamethodnames[MT_LAST];
  SQObjectPtr _metamethodsmap;  // name -> index
  SQObjectPtr _consttable;
  SQObjectPtr _registry;
  SQObjectPtr _constructoridx;  // the string "constructor"
  SQObjectPtr _nativesource;    // "NATIVE": the source of native frames, alive as long as the state
  SQObjectPtr _missingindex;    // "the index doesn't exist": the API's error for a failed lookup
  SQObjectPtr _table_default_delegate, _array_default_delegate, _string_default_delegate,
      _number_default_delegate, _closure_default_delegate, _generator_default_delegate,
      _thread_default_delegate, _class_default_delegate, _instance_default_delegate,
      _weakref_default_delegate;
  SQObjectPtr _scratch;
  SQObjectPtr _refs;  // object -> count of the host's sq_addref references
  SQUserPointer _foreignptr = nullptr;
  SQRELEASEHOOK _releasehook = nullptr;  // told the shared foreign pointer at close

  SQPRINTFUNCTION _printfunc = nullptr;
  SQPRINTFUNCTION _errorfunc = nullptr;
  SQCOMPILERERROR _compilererrorhandler = nullptr;
  bool _debuginfo = false;
  bool _notifyallexceptions = false;
  SQChar* _scratchpad = nullptr;
  SQInteger _scratchpadsize = 0;

  SQSharedState();
  ~SQSharedState();
  void init();
  SQString* newString(const SQChar* s, SQInteger len = -1);
  // The string `a` followed by `b`, written once straight into its own storage.
  SQString* newJoinedString(const SQChar* a, SQInteger la, const SQChar* b, SQInteger lb);
  void removeString(SQString* s);
  SQChar* scratchPad(SQInteger size);
  // Index of a metamethod name, or -1.
  SQInteger metaMethodIndex(const SQObject& name) const;
  // Breaks every unreachable cycle; returns how many objects were freed. With
  // `resurrected`, the unreachable values are handed over there instead.
  SQInteger collectGarbage(SQVM* vm, SqVec<SQObjectPtr>* resurrected = nullptr);
  void finalizeAll();

 private:
  void resizeStrings(SQInteger slots);
  SQString* internNew(SQString* fresh);
};

SQString* sq_newstring(SQSharedState* ss, const SQChar* s, SQInteger len = -1);
SQTable* sq_newtable_object(SQSharedState* ss, SQInteger hint = 0);
