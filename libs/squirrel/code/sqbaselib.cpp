// The base library: global functions every VM gets.
#include <cstdio>

#include "sqcompiler.h"
#include "sqlib.h"

// Builds one integer per parameter: letters joined by '|' are OR-ed together in `cur`, and a
// letter not followed by '|' closes the entry. For ".c|o", '.' pushes -1, 'c' leaves its two
// closure bits in `cur`, and 'o' adds the null bit and pushes, so `out` gets two entries. An
// unknown letter returns false with the earlier entries still in `out`.
bool sq_compile_typemask(SqVec<SQInteger>& out, const SQChar* mask) {
  SQInteger cur = 0;
  for (const SQChar* p = mask;; p++) {
    SQInteger bit = 0;
    switch (*p) {
      case 'o': bit = _RT_NULL; break;
      case 'i': bit = _RT_INTEGER; break;
      case 'f': bit = _RT_FLOAT; break;
      case 'n': bit = _RT_INTEGER | _RT_FLOAT; break;
      case 's': bit = _RT_STRING; break;
      case 't': bit = _RT_TABLE; break;
      case 'a': bit = _RT_ARRAY; break;
      case 'u': bit = _RT_USERDATA; break;
      case 'c': bit = _RT_CLOSURE | _RT_NATIVECLOSURE; break;
      case 'g': bit = _RT_GENERATOR; break;
      case 'p': bit = _RT_USERPOINTER; break;
      case 'v': bit = _RT_THREAD; break;
      case 'x': bit = _RT_INSTANCE; break;
      case 'y': bit = _RT_CLASS; break;
      case 'b': bit = _RT_BOOL; break;
      case 'w': bit = _RT_WEAKREF; break;
      case '.': bit = -1; break;
      case '|': continue;
      case ' ': continue;
      case 0:
        // Bits are still pending here when the mask ends in '|', as in "i|".
        if (cur) out.push_back(cur);
        return true;
      default: return false;
    }
    // An entry of -1 stands alone: bits gathered before it are dropped, so "i|." pushes just -1.
    if (bit == -1) {
      out.push_back(-1);
      cur = 0;
      continue;
    }
    cur |= bit;
    // Looks at the very next character and does not skip spaces: "i| f" gives one entry, but "i
    // |f" gives two.
    if (p[1] != '|') {
      out.push_back(cur);
      cur = 0;
    }
  }
}

// Returns a bare pointer, so the caller has to wrap it in an SQObjectPtr at once, as
// sq_register_functions does.
SQNativeClosure* sq_make_native(SQVM* v, const SQRegFunction& r) {
  SQNativeClosure* nc = new SQNativeClosure(v->_ss, r.f);
  nc->_nparamscheck = r.nparamscheck;
  nc->_leaf = r.leaf;
  nc->_name = SQObjectPtr(v->_ss->newString(r.name));
  if (r.typemask) sq_compile_typemask(nc->_typecheck, r.typemask);
  return nc;
}

// The array has to end with an entry whose name is null, since the loop has no other stop.
void sq_register_functions(SQVM* v, SQTable* t, const SQRegFunction* funcs) {
  for (const SQRegFunction* r = funcs; r->name; r++)
    t->newSlot(SQObjectPtr(v->_ss->newString(r->name)), SQObjectPtr(sq_make_native(v, *r)));
}

namespace {

SQInteger base_print(SQVM* v) {
  SQObjectPtr s;
  v->toString(sq_arg(v, 2), s);
  // The text goes through "%s", so percent signs in a script's string are not read as format
  // directives. Argument 1 is `this`, which makes 2 the first script argument.
  if (v->_ss->_printfunc) v->_ss->_printfunc(v, "%s", _stringval(s));
  return 0;
}

SQInteger base_error(SQVM* v) {
  SQObjectPtr s;
  v->toString(sq_arg(v, 2), s);
  if (v->_ss->_errorfunc) v->_ss->_errorfunc(v, "%s", _stringval(s));
  return 0;
}

SQInteger base_getroottable(SQVM* v) { return sq_ret(v, v->_roottable); }

SQInteger base_setroottable(SQVM* v) {
  // Holds the old table across the assignment, which may drop another reference to it, so that it
  // can still be returned.
  SQObjectPtr old = v->_roottable;
  v->_roottable = sq_arg(v, 2);
  return sq_ret(v, old);
}

SQInteger base_getconsttable(SQVM* v) { return sq_ret(v, v->_ss->_consttable); }

SQInteger base_setconsttable(SQVM* v) {
  SQObjectPtr old = v->_ss->_consttable;
  // The table sits in the shared state and CodeGen::resolve reads it during compilation. Functions
  // already compiled keep the constant values that were built into them.
  v->_ss->_consttable = sq_arg(v, 2);
  return sq_ret(v, old);
}

SQInteger base_assert(SQVM* v) {
  if (!sq_isfalse(sq_arg(v, 2))) return 0;
  // A message that is not a string is ignored: assert(false, 5) reports "assertion failed".
  if (sq_nargs(v) >= 3 && sq_arg(v, 3)._type == OT_STRING)
    return v->errorReturn("%s", _stringval(sq_arg(v, 3)));
  return v->errorReturn("assertion failed");
}

SQInteger base_compilestring(SQVM* v) {
  const SQObjectPtr& src = sq_arg(v, 2);
  const SQChar* name = sq_nargs(v) >= 3 && sq_arg(v, 3)._type == OT_STRING ? _stringval(sq_arg(v, 3)) : "unnamedbuffer";
  // Takes its own reference to the source, so the characters given to the compiler do not depend
  // on the argument slot.
  SQObjectPtr text = src, closure;
  v->spendBytes(_string(text)->_len);
  // With raiseerror false the compiler error handler is not called; the message is left in
  // _lasterror and the failure is passed on as SQ_ERROR.
  if (!sq_compile_buffer(v, _stringval(text), _string(text)->_len, name, false, closure)) return SQ_ERROR;
  return sq_ret(v, closure);
}

SQInteger base_collectgarbage(SQVM* v) { return sq_ret_int(v, v->_ss->collectGarbage(v)); }

SQInteger base_resurrectunreachable(SQVM* v) {
  sq_resurrectunreachable(v);
  return 1;
}

SQInteger base_type(SQVM* v) { return sq_ret_str(v, sq_typename(sq_arg(v, 2)._type)); }

SQInteger base_array(SQVM* v) {
  SQInteger n = sq_tointeger(sq_arg(v, 2));
  if (n < 0) return v->errorReturn("negative size");
  // A size of exactly 16777216 still passes. Both limits are tested before the cost is charged and
  // the memory requested.
  if (n > (1 << 24)) return v->errorReturn("out of memory");
  v->spendValues(n);
  SQArray* a = new SQArray(v->_ss);
  SQObjectPtr ref(a);
  SQObjectPtr fill = sq_nargs(v) >= 3 ? SQObjectPtr(sq_arg(v, 3)) : SQObjectPtr();
  // The fill value is copied as a reference, so array(3, []) holds the same inner array three
  // times.
  a->_values.assign(size_t(n), fill);
  return sq_ret(v, ref);
}

SQInteger base_seterrorhandler(SQVM* v) {
  v->_errorhandler = sq_arg(v, 2);
  return 0;
}

SQInteger base_setdebughook(SQVM* v) {
  v->setDebugHook(sq_arg(v, 2), nullptr);
  return 0;
}

SQInteger base_enabledebuginfo(SQVM* v) {
  // CodeGen reads this flag when it is constructed, so a change affects later compilations and not
  // functions that already exist.
  v->_ss->_debuginfo = !sq_isfalse(sq_arg(v, 2));
  return 0;
}

}  // namespace

// The table getstackinfos returns for call-stack level `level` of `v`; false past the last level.
bool sq_stackinfo_table(SQVM* v, SQVM* target, SQInteger level, SQObjectPtr& out) {
  SQObjectPtr name, src;
  SQInteger line;
  if (!target->stackInfo(level, name, src, line)) return false;
  SQTable* t = sq_newtable_object(v->_ss);
  SQObjectPtr ref(t);
  auto slot = [&](const char* k, const SQObject& val) { t->newSlot(SQObjectPtr(v->_ss->newString(k)), val); };
  slot("func", name._type == OT_NULL ? SQObjectPtr(v->_ss->newString("unknown")) : name);
  slot("src", src);
  slot("line", SQObjectPtr(line));
  SQTable* locals = sq_newtable_object(v->_ss);
  SQObjectPtr lref(locals);
  // Level 0 is the newest call, at the end of the vector: with 5 calls, level 1 is index 3.
  const SQCallInfo& ci = target->_callsstack[target->_callsstack.size() - 1 - size_t(level)];
  // A native closure has no bytecode or local variable records, so its "locals" table stays empty.
  if (ci.closure._type == OT_CLOSURE) {
    SQFunctionProto* f = _closure(ci.closure)->proto();
    // `ip` is one past the instruction being run, hence the -1.
    SQInteger op = SQInteger(ci.ip - f->_instructions.data()) - 1;
    // Both ends of a local's range are inclusive. `pos` is the register number that leaveScope
    // recorded, counted from the call's base.
    for (auto& lv : f->_localvarinfos)
      if (lv.startOp <= op && lv.endOp >= op) locals->newSlot(lv.name, target->_stack[size_t(ci.base + lv.pos)]);
  }
  slot("locals", lref);
  out = ref;
  return true;
}

namespace {

SQInteger base_getstackinfos(SQVM* v) {
  SQObjectPtr t;
  // Past the last level nothing is returned, so the script sees null and can walk the levels until
  // then.
  if (!sq_stackinfo_table(v, v, sq_tointeger(sq_arg(v, 2)), t)) return 0;
  return sq_ret(v, t);
}

SQInteger base_newthread(SQVM* v) {
  SQVM* t = sq_newvm(v->_ss, false);
  SQObjectPtr ref(t);
  t->init(v, 256);
  // The function is only placed on the new thread's stack here; nothing runs yet.
  t->push(sq_arg(v, 2));
  return sq_ret(v, ref);
}

SQInteger base_suspend(SQVM* v) {
  // The counts must be this native call and a single run of the interpreter. Any further native
  // call or metamethod in between has C++ frames that cannot be set aside and resumed.
  if (v->_nnativecalls != 1 || v->_nexecutes != 1) return v->errorReturn("cannot suspend through native calls/metamethods");
  v->_suspended = true;
  // without an argument the caller's `this` (usually the root table) is the value
  v->_suspendValue = SQObjectPtr(sq_arg(v, sq_nargs(v) >= 2 ? 2 : 1));
  return 0;
}

SQInteger base_callee(SQVM* v) {
  if (v->_callsstack.size() < 2) return v->errorReturn("no closure in the calls stack");
  // The last entry is the call to callee itself, so the one before it is the function that asked.
  return sq_ret(v, v->_callsstack[v->_callsstack.size() - 2].closure);
}

// Counts include `this`. A positive count is exact and a negative one is a minimum: -2 lets
// array(3) and array(3, 0) through. The first mask entry is for `this`. The entry with a null name
// ends the list.
const SQRegFunction kBaseFuncs[] = {
    {"print", base_print, 2, nullptr},
    {"error", base_error, 2, nullptr},
    {"getroottable", base_getroottable, 1, nullptr},
    {"setroottable", base_setroottable, 2, ".t"},
    {"getconsttable", base_getconsttable, 1, nullptr},
    {"setconsttable", base_setconsttable, 2, ".t"},
    {"assert", base_assert, -2, nullptr},
    {"compilestring", base_compilestring, -2, ".ss"},
    {"collectgarbage", base_collectgarbage, 1, nullptr},
    {"resurrectunreachable", base_resurrectunreachable, 1, nullptr},
    {"type", base_type, 2, nullptr},
    {"array", base_array, -2, ".n"},
    {"seterrorhandler", base_seterrorhandler, 2, ".c|o"},
    {"setdebughook", base_setdebughook, 2, ".c|o"},
    {"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
    {"getstackinfos", base_getstackinfos, 2, ".n"},
    {"newthread", base_newthread, 2, ".c"},
    {"suspend", base_suspend, -1, nullptr},
    {"callee", base_callee, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Needs _roottable to hold a table already, since the functions and the constants go straight into
// it.
void sq_register_baselib(SQVM* v) {
  SQTable* root = _table(v->_roottable);
  sq_register_functions(v, root, kBaseFuncs);
  auto slot = [&](const char* k, const SQObject& val) { root->newSlot(SQObjectPtr(v->_ss->newString(k)), val); };
  slot("_versionnumber_", SQObjectPtr(SQInteger(SQUIRREL_VERSION_NUMBER)));
  slot("_version_", SQObjectPtr(v->_ss->newString(SQUIRREL_VERSION)));
  slot("_charsize_", SQObjectPtr(SQInteger(sizeof(SQChar))));
  slot("_intsize_", SQObjectPtr(SQInteger(sizeof(SQInteger))));
  slot("_floatsize_", SQObjectPtr(SQInteger(sizeof(SQFloat))));
}
