// Closures, outer boxes and the signatures of function types.
#include "zell/runtime/zellClosure.h"

#include <cstdio>
#include <cstring>

#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellVM.h"

namespace {

// Whether an outer box of this static type holds a counted pointer.
bool holds_reference(uint32_t type) {
  switch (type & 3) {
    // With thisType 0 the function has no owning instance and captures no outers, so its box
    // counts nothing.
    case 1: return unpack_ptr32<ZellFuncType>(type & ~3u)->thisType != 0;
    case 3: return true;
    case 2: return false;
    default: break;
  }
  return type == RST_STRING || type == RST_ARRAY || type == RST_TABLE || type == RST_CLOSURE || type == RST_INSTANCE;
}

}  // namespace

int ZellClosure::outerCount() const { return desc()->type->outerCount; }

// The closure comes back with a count of one, owned by the caller, and with null outers for the
// caller to fill. A null descriptor gives null.
ZellClosure* ZellVM::newClosure(const ZellFuncDesc* desc) {
  if (!desc) return nullptr;
  int n = desc->type->outerCount;
  auto* c = static_cast<ZellClosure*>(allocSmall(ZellClosure::bytesFor(n)));
  c->refCount = 0;
  c->kind = pack_ptr32(desc) | 1;
  c->vm.set(this);
  // Arena cells are handed out uncleared, and release() drops a reference for each non-null outer,
  // so no slot may keep old bytes.
  for (int i = 0; i < n; i++) c->outers[i].bits = 0;
  c->addRef();
  return c;
}

void ZellClosure::release() {
  int n = outerCount();
  for (int i = 0; i < n; i++)
    if (outers[i]) outers[i]->delRef();
  // The arena stores no size for a block in use: these bytes must match the allocation's, or its
  // free-cell count drifts.
  vm->freeSmall(this, bytesFor(n));
}

String ZellClosure::typeToString() const { return desc()->type->typeToString(); }

ZellClosure* zell_new_closure(ZellVM* vm, const ZellFuncDesc* desc) { return vm->newClosure(desc); }
ZellOuter* zell_new_outer(ZellVM* vm, uint32_t typeWord) { return vm->newOuter(typeWord); }

uint32_t ZellOuter::bytesFor(uint32_t type) { return type == RST_DYNAMIC ? 24 : type == RST_VEC4F ? 32 : 20; }

// The value is not written here: it must be stored before the last reference goes, as release()
// reads it by this type word.
ZellOuter* ZellVM::newOuter(uint32_t typeWord) {
  auto* o = static_cast<ZellOuter*>(allocSmall(ZellOuter::bytesFor(typeWord)));
  o->refCount = 1;
  o->kind = RST_OUTER;
  o->vm.set(this);
  o->type = typeWord;
  return o;
}

void ZellOuter::release() {
  if (type == RST_DYNAMIC) {
    ZellDynamic::releaseRaw(dynamic.tag, dynamic.payload);
  } else if (holds_reference(type) && word) {
    unpack_ptr32<ZellRefCounted>(word)->delRef();
  }
  vm->freeSmall(this, bytesFor(type));
}

// outerCount is left out, though thisType still parts capturing functions (4096) from plain ones
// (0). Nested function types compare by record address, not by content.
bool ZellFuncType::operator==(const ZellFuncType& other) const {
  if (this == &other) return true;
  if (returnType != other.returnType || thisType != other.thisType || paramCount != other.paramCount ||
      varargs != other.varargs || needVM != other.needVM)
    return false;
  for (int i = 0; i < paramCount; i++)
    if (params.get()[i] != other.params.get()[i]) return false;
  return true;
}

// Grows with the parameter count instead of a fixed buffer.
String ZellFuncType::typeToString() const {
  DynArray<char> text;
  auto put = [&text](const char* s) { text.append(int(strlen(s)), s); };
  // The longest piece is ten characters and a NUL. Return word 0x10 and one parameter 0x20 with
  // varargs give 00000010 (00000020, ...).
  char word[16];
  snprintf(word, sizeof word, "%08X (", returnType);
  put(word);
  for (int i = 0; i < paramCount; i++) {
    snprintf(word, sizeof word, i ? ", %08X" : "%08X", params.get()[i]);
    put(word);
  }
  if (varargs) put(paramCount ? ", ..." : "...");
  put(")");
  return String(text.data, text.num);
}

ZellFuncType* ZellFuncType::create(uint32_t returnType, uint32_t thisType, int paramCount, int outerCount,
                                   bool varargs, bool needVM, const uint32_t* paramTypes) {
  // Header and parameter words share one block, so one dlfree drops both: two parameters take 24 +
  // 8 = 32 bytes.
  auto* t = static_cast<ZellFuncType*>(dlmalloc(sizeof(ZellFuncType) + 4 * size_t(paramCount)));
  if (!t) fatal("Not enough memory for script");
  *t = {returnType, thisType, paramCount, outerCount, varargs, needVM, 0, {}};
  auto* words = reinterpret_cast<uint32_t*>(t + 1);
  for (int i = 0; i < paramCount; i++) words[i] = paramTypes[i];
  t->params.set(words);
  return t;
}
