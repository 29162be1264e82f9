// Public types of the embedded Squirrel 3 interpreter. The engine's build: 32-bit
// integers with two's-complement wrap, 32-bit floats, 8-bit characters.
#pragma once
#include <cstddef>
#include <cstdint>

// Script integers, stack indices, sizes and result codes all use this type, so changing its width
// also changes the signature of native functions.
typedef int32_t SQInteger;
typedef uint32_t SQUnsignedInteger;
typedef uint32_t SQHash;
typedef float SQFloat;
typedef char SQChar;
// Four bytes wide, unlike C++ bool, so the address of a `bool` cannot serve as an SQBool
// out-parameter.
typedef SQUnsignedInteger SQBool;
typedef SQInteger SQRESULT;
typedef void* SQUserPointer;

#define SQTrue 1
#define SQFalse 0
#define SQ_OK 0
#define SQ_ERROR (-1)
// Tests the sign and not equality with SQ_ERROR, so counts such as 1 or 5 pass as success.
#define SQ_FAILED(res) ((res) < 0)
#define SQ_SUCCEEDED(res) ((res) >= 0)

#define SQUIRREL_VERSION "Squirrel 3.0.4 stable"
#define SQUIRREL_VERSION_NUMBER 304

#define SQ_VMSTATE_IDLE 0
#define SQ_VMSTATE_RUNNING 1
#define SQ_VMSTATE_SUSPENDED 2

// Raw type bits; the OT_* codes combine one of them with the property flags below.
#define _RT_NULL 0x00000001
// Each raw type has a bit of its own, so a set of types fits in one mask: integer or float is 0x2
// | 0x4 = 0x6.
#define _RT_INTEGER 0x00000002
#define _RT_FLOAT 0x00000004
#define _RT_BOOL 0x00000008
#define _RT_STRING 0x00000010
#define _RT_TABLE 0x00000020
#define _RT_ARRAY 0x00000040
#define _RT_USERDATA 0x00000080
#define _RT_CLOSURE 0x00000100
#define _RT_NATIVECLOSURE 0x00000200
#define _RT_GENERATOR 0x00000400
#define _RT_USERPOINTER 0x00000800
#define _RT_THREAD 0x00001000
#define _RT_FUNCPROTO 0x00002000
#define _RT_CLASS 0x00004000
#define _RT_INSTANCE 0x00008000
#define _RT_WEAKREF 0x00010000
// The highest raw bit in use. A further type must stay below 0x01000000, where the property flags
// begin, or _RAW_TYPE would cut it off.
#define _RT_OUTER 0x00020000

#define SQOBJECT_REF_COUNTED 0x08000000
#define SQOBJECT_NUMERIC 0x04000000
#define SQOBJECT_DELEGABLE 0x02000000
// Carried by null, integer, float and bool, the types that have a false value; for the others the
// type alone can settle a truth test.
#define SQOBJECT_CANBEFALSE 0x01000000

// Strips the property flags: OT_INTEGER is 0x05000002 and gives 0x2, the form that fits a type
// mask.
#define _RAW_TYPE(type) ((type) & 0x00FFFFFF)
// Yields the flag itself, 0x08000000, and not 1: test it for nonzero, never compare it with
// SQTrue.
#define ISREFCOUNTED(t) ((t) & SQOBJECT_REF_COUNTED)

// The flags are part of each code, and the sq_is macros compare codes whole: a string is
// 0x08000010, and the bare raw bit 0x10 matches none of them.
enum SQObjectType : uint32_t {
  OT_NULL = _RT_NULL | SQOBJECT_CANBEFALSE,
  OT_INTEGER = _RT_INTEGER | SQOBJECT_NUMERIC | SQOBJECT_CANBEFALSE,
  OT_FLOAT = _RT_FLOAT | SQOBJECT_NUMERIC | SQOBJECT_CANBEFALSE,
  OT_BOOL = _RT_BOOL | SQOBJECT_CANBEFALSE,
  OT_STRING = _RT_STRING | SQOBJECT_REF_COUNTED,
  OT_TABLE = _RT_TABLE | SQOBJECT_REF_COUNTED | SQOBJECT_DELEGABLE,
  OT_ARRAY = _RT_ARRAY | SQOBJECT_REF_COUNTED,
  OT_USERDATA = _RT_USERDATA | SQOBJECT_REF_COUNTED | SQOBJECT_DELEGABLE,
  OT_CLOSURE = _RT_CLOSURE | SQOBJECT_REF_COUNTED,
  OT_NATIVECLOSURE = _RT_NATIVECLOSURE | SQOBJECT_REF_COUNTED,
  OT_GENERATOR = _RT_GENERATOR | SQOBJECT_REF_COUNTED,
  // Has no property flag: the address is a plain value that is not reference counted, so the host
  // must keep its target alive. Memory that the interpreter should own goes into userdata.
  OT_USERPOINTER = _RT_USERPOINTER,
  OT_THREAD = _RT_THREAD | SQOBJECT_REF_COUNTED,
  OT_FUNCPROTO = _RT_FUNCPROTO | SQOBJECT_REF_COUNTED,
  OT_CLASS = _RT_CLASS | SQOBJECT_REF_COUNTED,
  OT_INSTANCE = _RT_INSTANCE | SQOBJECT_REF_COUNTED | SQOBJECT_DELEGABLE,
  OT_WEAKREF = _RT_WEAKREF | SQOBJECT_REF_COUNTED,
  OT_OUTER = _RT_OUTER | SQOBJECT_REF_COUNTED,
};

// Declared without their members, so a host can hold pointers to these types but must go through
// the sq_ functions to use them.
struct SQVM;
struct SQTable;
struct SQArray;
struct SQString;
struct SQClosure;
struct SQGenerator;
struct SQNativeClosure;
struct SQUserData;
struct SQFunctionProto;
struct SQRefCounted;
struct SQClass;
struct SQInstance;
struct SQWeakRef;
struct SQOuter;

// Holds no record of which member was stored; SQObject::_type tells, and has to be checked before
// a member is read.
union SQObjectValue {
  SQTable* pTable;
  SQArray* pArray;
  SQClosure* pClosure;
  SQOuter* pOuter;
  SQGenerator* pGenerator;
  SQNativeClosure* pNativeClosure;
  SQString* pString;
  SQUserData* pUserData;
  SQInteger nInteger;
  SQFloat fFloat;
  SQUserPointer pUserPointer;
  SQFunctionProto* pFunctionProto;
  SQRefCounted* pRefCounted;
  SQVM* pThread;
  SQClass* pClass;
  SQInstance* pInstance;
  SQWeakRef* pWeakRef;
  // Covers eight bytes, while nInteger and fFloat write only four. Comparing numbers through `raw`
  // works only if the other half was set to a known value as well.
  uint64_t raw;
};

// A plain pair without constructor or destructor: copying it counts no reference, and a fresh
// local holds garbage. A host that keeps one after the value has left the stack needs sq_addref.
struct SQObject {
  SQObjectType _type;
  SQObjectValue _unVal;
};

typedef SQObject HSQOBJECT;
typedef SQVM* HSQUIRRELVM;
// A native returns 1 when its result is on the stack top, 0 for no result, and a negative value to
// raise the error it has set.
typedef SQInteger (*SQFUNCTION)(HSQUIRRELVM);
typedef SQInteger (*SQRELEASEHOOK)(SQUserPointer, SQInteger size);
typedef void (*SQCOMPILERERROR)(HSQUIRRELVM, const SQChar* desc, const SQChar* source, SQInteger line,
                                SQInteger column);
// Follows printf's rules: an SQFloat arrives as a double, and text that may contain percent signs
// belongs in an argument, not in `format`.
typedef void (*SQPRINTFUNCTION)(HSQUIRRELVM, const SQChar* format, ...);
typedef void (*SQDEBUGHOOK)(HSQUIRRELVM, SQInteger type, const SQChar* sourcename, SQInteger line,
                            const SQChar* funcname);
typedef SQInteger (*SQLEXREADFUNC)(SQUserPointer);
// Bytecode streams: (user pointer, buffer, size) -> bytes moved, anything else fails.
typedef SQInteger (*SQWRITEFUNC)(SQUserPointer, SQUserPointer, SQInteger);
// Same C++ type as SQWRITEFUNC, so the compiler does not notice a reader and a writer that were
// swapped.
typedef SQInteger (*SQREADFUNC)(SQUserPointer, SQUserPointer, SQInteger);

// A class member found once by name and then read or written by position.
struct HSQMEMBERHANDLE {
  SQBool _static;  // a method or static member (held by the class), else a field
  // Means something only together with `_static`, which chooses between class-held members and
  // fields; the number alone does not name a member.
  SQInteger _index;
};

typedef struct tagSQStackInfos {
  const SQChar* funcname;
  const SQChar* source;
  SQInteger line;
} SQStackInfos;

typedef struct tagSQFunctionInfo {
  SQUserPointer funcid;  // shared by every closure of one function
  const SQChar* name;
  const SQChar* source;
} SQFunctionInfo;

// Infers the parameter count of sq_setparamscheck from the type mask.
#define SQ_MATCHTYPEMASKSTRING (-99999)

inline SQObjectType sq_type(const SQObject& o) { return o._type; }
// Bool lacks the numeric flag, so `true` does not pass as a number here.
inline bool sq_isnumeric(const SQObject& o) { return o._type & SQOBJECT_NUMERIC; }
// These macros need an object with a `_type` member, not a pointer to one. The match is exact: a
// weak reference to a table is not a table.
#define sq_istable(o) ((o)._type == OT_TABLE)
#define sq_isarray(o) ((o)._type == OT_ARRAY)
// True for a bare function prototype, not for a callable value; script functions satisfy
// sq_isclosure and native ones sq_isnativeclosure.
#define sq_isfunction(o) ((o)._type == OT_FUNCPROTO)
#define sq_isclosure(o) ((o)._type == OT_CLOSURE)
#define sq_isgenerator(o) ((o)._type == OT_GENERATOR)
#define sq_isnativeclosure(o) ((o)._type == OT_NATIVECLOSURE)
#define sq_isstring(o) ((o)._type == OT_STRING)
#define sq_isinteger(o) ((o)._type == OT_INTEGER)
#define sq_isfloat(o) ((o)._type == OT_FLOAT)
#define sq_isuserpointer(o) ((o)._type == OT_USERPOINTER)
#define sq_isuserdata(o) ((o)._type == OT_USERDATA)
#define sq_isthread(o) ((o)._type == OT_THREAD)
#define sq_isnull(o) ((o)._type == OT_NULL)
#define sq_isclass(o) ((o)._type == OT_CLASS)
#define sq_isinstance(o) ((o)._type == OT_INSTANCE)
#define sq_isbool(o) ((o)._type == OT_BOOL)
#define sq_isweakref(o) ((o)._type == OT_WEAKREF)

// ---- virtual machine
HSQUIRRELVM sq_open(SQInteger initialstacksize);
// The new thread is also pushed on friendvm's stack, and that reference keeps it alive; store it
// elsewhere before popping it.
HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize);
void sq_seterrorhandler(HSQUIRRELVM v);
void sq_close(HSQUIRRELVM v);
// Held per VM, so a pointer set on one thread is not set on the others; sq_setsharedforeignptr
// stores one for the whole shared state.
void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p);
SQUserPointer sq_getforeignptr(HSQUIRRELVM v);
void sq_setsharedforeignptr(HSQUIRRELVM v, SQUserPointer p);
SQUserPointer sq_getsharedforeignptr(HSQUIRRELVM v);
void sq_setvmreleasehook(HSQUIRRELVM v, SQRELEASEHOOK hook);
SQRELEASEHOOK sq_getvmreleasehook(HSQUIRRELVM v);
void sq_setsharedreleasehook(HSQUIRRELVM v, SQRELEASEHOOK hook);
SQRELEASEHOOK sq_getsharedreleasehook(HSQUIRRELVM v);
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc);
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v);
SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v);
// Meant as the return expression of a native, `return sq_suspendvm(v)`, since the VM stops once
// that result reaches it.
SQRESULT sq_suspendvm(HSQUIRRELVM v);
// `resumedret` takes the stack top as the result of the suspend, `retval` asks for the thread's
// next result, and `throwerror` raises the last error at the suspension point. The four flags
// share one type, so a wrong order still compiles.
SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror);
SQInteger sq_getvmstate(HSQUIRRELVM v);
SQInteger sq_getversion();

// ---- compiler
SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar* sourcename,
                    SQBool raiseerror);
// Success leaves a closure on the stack and runs nothing. To run it, push the root table as `this`
// and call sq_call with a parameter count of 1.
SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror);
void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable);
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable);
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f);

// ---- bytecode serialization (closures without free variables)
SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC writef, SQUserPointer up);
// Bytes that do not describe a valid function fail with "invalid or truncated bytecode".
SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC readf, SQUserPointer up);

// ---- stack operations
void sq_push(HSQUIRRELVM v, SQInteger idx);
void sq_pop(HSQUIRRELVM v, SQInteger nelemstopop);
void sq_poptop(HSQUIRRELVM v);
void sq_remove(HSQUIRRELVM v, SQInteger idx);
// Counts the current frame only. With four values in it, indices 1 and -4 name the same value;
// after a push that value is still 1 but has become -5.
SQInteger sq_gettop(HSQUIRRELVM v);
// Lowering the top pops values, raising it fills the new slots with null.
void sq_settop(HSQUIRRELVM v, SQInteger newtop);
SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize);
SQInteger sq_cmp(HSQUIRRELVM v);
// Copies the value to the other stack; despite the name, it stays on `src`.
void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx);

// ---- object creation and handling
SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size);
void sq_newtable(HSQUIRRELVM v);
void sq_newtableex(HSQUIRRELVM v, SQInteger initialcapacity);
// The elements start as null and count towards the length: appending to an array made with size 3
// gives a fourth element.
void sq_newarray(HSQUIRRELVM v, SQInteger size);
// Pops the free variables from the stack. In a call they lie above the arguments, so sq_gettop
// counts them too.
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQInteger nfreevars);
// The count includes `this`: 3 demands exactly two arguments, -2 at least one, and 0 turns the
// count check off.
SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask);
// Pushes a new closure and leaves the original unbound. The environment is held weakly, so
// something else must keep it alive.
SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx);
// Pushes the object a closure's bound environment refers to; null when it has
// none or the object is gone.
SQRESULT sq_getclosureenv(HSQUIRRELVM v, SQInteger idx);
// A negative `len` measures up to the terminating zero; text with embedded zeros needs its length
// given.
void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len);
void sq_pushfloat(HSQUIRRELVM v, SQFloat f);
void sq_pushinteger(HSQUIRRELVM v, SQInteger n);
void sq_pushbool(HSQUIRRELVM v, SQBool b);
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p);
void sq_pushnull(HSQUIRRELVM v);
SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx);
SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx);
SQHash sq_gethash(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx);
SQBool sq_instanceof(HSQUIRRELVM v);
SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx);
// Converts a value of any type by its truth, whereas sq_getbool fails on one that is not a bool.
void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b);
// The pointer leads into the interpreter's own string: do not free it, and copy the text if the
// string may be released.
SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c);
SQRESULT sq_getstringandsize(HSQUIRRELVM v, SQInteger idx, const SQChar** c, SQInteger* size);
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i);
SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f);
SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b);
SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM* thread);
SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p);
SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer* typetag);
SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag);
SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag);
void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook);
SQRELEASEHOOK sq_getreleasehook(HSQUIRRELVM v, SQInteger idx);
// One buffer serves repeated requests, so a later one may overwrite or move it; do not keep the
// pointer.
SQChar* sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize);
SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo* fi);
SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQInteger* nparams, SQInteger* nfreevars);
SQRESULT sq_getclosurename(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name);
SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p);
// `typetag` null skips the tag check; a tag matches on the instance's class or any base.
SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer typetag,
                          SQBool throwerror = SQTrue);
SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize);
SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase);
// Does not run the class's constructor; a host that needs it has to call it.
SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx);
void sq_weakref(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t);
SQRESULT sq_getmemberhandle(HSQUIRRELVM v, SQInteger idx, HSQMEMBERHANDLE* handle);
SQRESULT sq_getbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE* handle);
SQRESULT sq_setbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE* handle);

// ---- object manipulation
void sq_pushroottable(HSQUIRRELVM v);
void sq_pushregistrytable(HSQUIRRELVM v);
void sq_pushconsttable(HSQUIRRELVM v);
SQRESULT sq_setroottable(HSQUIRRELVM v);
SQRESULT sq_setconsttable(HSQUIRRELVM v);
SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic);
// Expects the key pushed first, then the value, and pops both. A table directly below them is
// therefore at index -3.
#define sq_createslot(v, n) sq_newslot(v, n, SQFalse)
SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval);
SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx);
// Replaces the key on the stack top with the value found. On failure no value is pushed, so do not
// pop one.
SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval);
SQRESULT sq_newmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic);
SQRESULT sq_rawnewmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic);
SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval);
SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize);
SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx);
// `itemidx` counts from 0 as in scripts, while `idx` is a stack index and counts from 1.
SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx);
SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos);
SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval);
// Push a null iterator above the container first. Each success pushes a key and a value; pop those
// two and leave the iterator for the next call. A failure result ends the walk.
SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx);

// ---- calls
SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror);
// Resumes the generator on the stack top (it stays there).
SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror);
// Pushes the variable's value and returns its name. A null return means there is no such variable
// and nothing was pushed, so a loop over `nseq` can stop there.
const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger nseq);
SQRESULT sq_getcallee(HSQUIRRELVM v);
const SQChar* sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval);
// Throws no C++ exception: it records the error and returns SQ_ERROR, which the native must return
// in turn for the script to see it.
SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err);
SQRESULT sq_throwobject(HSQUIRRELVM v);
void sq_reseterror(HSQUIRRELVM v);
void sq_getlasterror(HSQUIRRELVM v);

// ---- raw object handling
SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT* po);
void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj);
// References added here keep the object alive and count as roots for the collector.
void sq_addref(HSQUIRRELVM v, HSQOBJECT* po);
// Pair each sq_addref with one release; an extra one takes away a reference that somebody else
// holds.
SQBool sq_release(HSQUIRRELVM v, HSQOBJECT* po);
SQUnsignedInteger sq_getrefcount(HSQUIRRELVM v, HSQOBJECT* po);
// Sets the handle to null without dropping a reference. Use it on a fresh handle; on a counted
// one, call sq_release first.
void sq_resetobject(HSQOBJECT* po);
const SQChar* sq_objtostring(const HSQOBJECT* o);
SQBool sq_objtobool(const HSQOBJECT* o);
SQInteger sq_objtointeger(const HSQOBJECT* o);
SQFloat sq_objtofloat(const HSQOBJECT* o);
SQUserPointer sq_objtouserpointer(const HSQOBJECT* o);
SQRESULT sq_getobjtypetag(const HSQOBJECT* o, SQUserPointer* typetag);
// Cache hints for a host that walks many objects scattered over memory: the
// object's own fields; for a table, the slot where `key` would be (this reads
// the table's fields, so hint them some objects earlier). Nothing else changes.
void sq_prefetchobject(const HSQOBJECT* o);
void sq_prefetchslot(const HSQOBJECT* o, const HSQOBJECT* key);
// The same for every closure of one function: its prototype, or a native closure's
// function pointer; null for other values.
SQUserPointer sq_objtofuncid(const HSQOBJECT* o);

// ---- garbage collector
SQInteger sq_collectgarbage(HSQUIRRELVM v);
// Collects, then pushes an array of the unreachable values (kept alive by it), or null.
SQRESULT sq_resurrectunreachable(HSQUIRRELVM v);

// ---- memory: the allocator hooks the interpreter itself uses
void* sq_malloc(SQUnsignedInteger size);
void* sq_realloc(void* p, SQUnsignedInteger oldsize, SQUnsignedInteger newsize);
// `size` must be the size the block was allocated or last reallocated with, since the caller keeps
// track of it.
void sq_free(void* p, SQUnsignedInteger size);

// ---- debug
SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si);
void sq_setdebughook(HSQUIRRELVM v);
void sq_setnativedebughook(HSQUIRRELVM v, SQDEBUGHOOK hook);
// The engine's addition: logs one value through the engine log.
void sq_debug_object(HSQOBJECT* o);
