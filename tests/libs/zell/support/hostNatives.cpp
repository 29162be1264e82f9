#include "support/hostNatives.h"

#include <cstddef>
#include <cstring>

#include "zell/nativeSignature.h"
#include "zell/runtime/zellClosure.h"
#include "zell/runtime/zellPtr32.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellVM.h"

// Stubs whose registers the C++ compiler would not leave as they are: a bool
// result with garbage above its low byte, and the stack's alignment at entry.
asm(R"(
  .text
  .globl zell_test_dirty_false
zell_test_dirty_false:
  movl $0xABCDEF00, %eax
  ret
  .globl zell_test_misalignment
zell_test_misalignment:
  leaq 8(%rsp), %rax
  andl $15, %eax
  ret
)");
extern "C" bool zell_test_dirty_false();
extern "C" int zell_test_misalignment();

namespace {

int host_twice(int a) { return 2 * a; }
// The first argument plus the number of extra arguments.
int host_count(int first, ZellRawValue* extras, int count) { return first + (extras ? count : 0); }
float host_mad(float a, float b, float c) { return a * b + c; }
float host_dot(__m128 a, __m128 b) {
  float v[4];
  _mm_storeu_ps(v, _mm_mul_ps(a, b));
  return v[0] + v[1] + v[2] + v[3];
}
__m128 host_scale(__m128 a, float s) { return _mm_mul_ps(a, _mm_set1_ps(s)); }
int host_has_vm(ZellVM* vm, int a) { return vm && vm->code ? a : -1; }
// A new string of n x's.
ZellString* host_make(ZellVM* vm, int n) {
  char text[64];
  n = n < 0 ? 0 : n > 63 ? 63 : n;
  memset(text, 'x', size_t(n));
  return vm->newString(text, n);
}
// The string's length; it owns the reference it was given.
int host_len(ZellString* s) {
  int n = s ? s->length : 0;
  if (s) s->delRef();
  return n;
}
// Interned strings alive in the VM: none once every reference is balanced.
int host_live_strings(ZellVM* vm) { return int(vm->strings.size()); }
// The low 16 bits of a dynamic argument's tag; it owns the value.
int host_tag(ZellRawValue v) {
  ZellDynamic::releaseRaw(v.tag, v.payload);
  return int(v.tag & 0xFFFF);
}
void host_triple(ZellRawValue* out, int a) { *out = {ZT_INT, uint32_t(3 * a)}; }
bool host_is_even(int a) { return a % 2 == 0; }
ZellEntityId host_entity(int a) { return ZellEntityId(uint32_t(a) + 100); }
// Fourteen parameters: seven integers and seven floats, so both kinds of
// registers overflow to the stack. Each value is weighted by its position.
float host_fourteen(int a, float b, int c, float d, int e, float f, int g, float h, int i, float j, int k, float l,
                    int m, float n) {
  const float v[] = {float(a), b, float(c), d, float(e), f, float(g), h, float(i), j, float(k), l, float(m), n};
  float sum = 0;
  for (int p = 0; p < 14; p++) sum += v[p] * float(p + 1);
  return sum;
}

// Calls the closure twice, as natives call closures: its entry with the
// closure first; the caller keeps its reference.
int host_call_twice(ZellClosure* c, int a) {
  auto entry = reinterpret_cast<int (*)(ZellClosure*, int)>(uintptr_t(c->desc()->entry));
  int r = entry(c, a) + entry(c, a + 1);
  c->delRef();
  return r;
}

// Calls a closure of a function returning dynamic: its result area comes
// first and the closure second. Gives the result's int payload.
int host_call_dynamic(ZellClosure* c, int a) {
  ZellRawValue r{ZT_NULL, 0};
  reinterpret_cast<void (*)(ZellRawValue*, ZellClosure*, int)>(uintptr_t(c->desc()->entry))(&r, c, a);
  c->delRef();
  return r.tag == ZT_INT ? int(r.payload) : -1;
}

// The closure's count as it arrives: the caller's references plus the one passed.
int host_closure_refs(ZellClosure* c) {
  int n = c->refCount;
  c->delRef();
  return n;
}

// Vector registers overflow: the eighth vector argument onwards is on the
// stack, two vec4f in 16-aligned slots. Each value (a vec4f as the dot product
// with 1, 2, 3, 4, so lane order counts) is weighted by its position.
float host_vectors(__m128 a, float b, __m128 c, float d, __m128 e, float f, __m128 g, float h, __m128 i, float j,
                   int k, __m128 l, bool m, int n) {
  const __m128 lanes = _mm_setr_ps(1, 2, 3, 4);
  const float v[] = {host_dot(a, lanes), b, host_dot(c, lanes), d, host_dot(e, lanes), f, host_dot(g, lanes), h,
                     host_dot(i, lanes), j, float(k), host_dot(l, lanes), float(m), float(n)};
  float sum = 0;
  for (int p = 0; p < 14; p++) sum += v[p] * float(p + 1);
  return sum;
}

// A host class scripts create: the creation hook gives each instance a record
// in the script heap, the free hook counts its runs and frees the record, so a
// release that runs twice or never shows in the count and in the heap.
struct HostToken {
  int32_t serial;
  int32_t bumps;
};
int host_token_frees = 0;

uint32_t host_token_new(ZellVM* vm) {
  auto* t = static_cast<HostToken*>(vm->allocSmall(sizeof(HostToken)));
  *t = {0, 0};
  return pack_ptr32(t);
}

void host_token_free(ZellBaseClass* inst) {
  host_token_frees++;
  inst->vm->freeSmall(static_cast<ZellNativeInst*>(inst)->native.get(), sizeof(HostToken));
}

// A method: it owns the reference to its instance.
int host_token_bump(ZellBaseClass* self) {
  auto* t = static_cast<HostToken*>(static_cast<ZellNativeInst*>(self)->native.get());
  int n = ++t->bumps;
  self->delRef();
  return n;
}

int host_tokens_freed() { return host_token_frees; }

// The creation hook of a class whose object a constructor would make: none.
uint32_t host_no_object(ZellVM*) { return 0; }

void register_host_classes(ZellSymbols& s) {
  // Made only by the host: scripts may hold instances but not create them.
  s.addClass("HostSealed", nullptr, nullptr);
  AstClass* token = s.addClass("HostToken", reinterpret_cast<void*>(&host_token_new),
                               reinterpret_cast<void*>(&host_token_free));
  s.addField(token, "serial", RST_INT, int32_t(offsetof(HostToken, serial)), 0);
  zell_add_native_method(s, token, "bump", &host_token_bump);
  zell_add_native(s, "host_tokens_freed", &host_tokens_freed);
  AstClass* hollow = s.addClass("HostHollow", reinterpret_cast<void*>(&host_no_object), nullptr);
  s.addField(hollow, "serial", RST_INT, int32_t(offsetof(HostToken, serial)), 0);
}

}  // namespace

void register_host_natives(ZellSymbols& s) {
  register_host_classes(s);
  zell_add_native(s, "host_twice", &host_twice, {"a"});
  zell_add_native(s, "host_count", &host_count, {"first"});
  zell_add_native(s, "host_mad", &host_mad);
  zell_add_native(s, "host_dot", &host_dot);
  zell_add_native(s, "host_scale", &host_scale);
  zell_add_native(s, "host_has_vm", &host_has_vm);
  zell_add_native(s, "host_make", &host_make);
  zell_add_native(s, "host_len", &host_len);
  zell_add_native(s, "host_live_strings", &host_live_strings);
  zell_add_native(s, "host_tag", &host_tag);
  zell_add_native(s, "host_triple", &host_triple);
  zell_add_native(s, "host_is_even", &host_is_even);
  zell_add_native(s, "host_entity", &host_entity);
  zell_add_native(s, "host_fourteen", &host_fourteen);
  zell_add_native(s, "host_vectors", &host_vectors);
  zell_add_native(s, "host_call_twice", &host_call_twice);
  zell_add_native(s, "host_closure_refs", &host_closure_refs);
  zell_add_native(s, "host_call_dynamic", &host_call_dynamic);
  zell_add_native(s, "host_dirty_false", &zell_test_dirty_false);
  // One stub under signatures of 0 to 8 stack words (after six integer registers).
  using I = int32_t;
  zell_add_native(s, "host_misaligned0", reinterpret_cast<I (*)()>(reinterpret_cast<void (*)()>(&zell_test_misalignment)));
  zell_add_native(s, "host_misaligned1", reinterpret_cast<I (*)(I, I, I, I, I, I, I)>(reinterpret_cast<void (*)()>(&zell_test_misalignment)));
  zell_add_native(s, "host_misaligned2", reinterpret_cast<I (*)(I, I, I, I, I, I, I, I)>(reinterpret_cast<void (*)()>(&zell_test_misalignment)));
  zell_add_native(s, "host_misaligned3", reinterpret_cast<I (*)(I, I, I, I, I, I, I, I, I)>(reinterpret_cast<void (*)()>(&zell_test_misalignment)));
  zell_add_native(s, "host_misaligned4",
                  reinterpret_cast<I (*)(I, I, I, I, I, I, I, I, I, I)>(reinterpret_cast<void (*)()>(&zell_test_misalignment)));
}
