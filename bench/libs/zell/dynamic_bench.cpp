// Generator-like kernels on dynamic values in compiled Zell against their
// C++ -O2 twins in the same run (goal within 2x), each also against plain
// C++: summing an array of a million dynamic ints with foreach, and summing
// and writing back each element by index (the twins walk the ZellArray with
// the same tag check; plain: std::vector<int>); vec4f math per element with
// dot3, norm3, lerp4f and operators (the twin inlines the same code with
// __m128); table reads and writes of int keys and of a string key (the twin
// calls ZellTable::get and set; plain: std::unordered_map). Prints the best of
// five runs.
#include <xmmintrin.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "benchProgram.h"
#include "misc/qy_fatal.h"
#include "misc/qy_time.h"
#include "zell/nativeSignature.h"
#include "zell/runtime/zellArray.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"

namespace {

const char* const SOURCE = R"(
function sumArray(array a) : int { int s = 0; foreach (x in a) { s += x } return s }
function vecKernel(int n) : float {
  vec4f acc = vec4f(0)
  vec4f v = vec4f(1, 2, 3, 4)
  for (int i = 0; i < n; i++) {
    vec4f d = norm3(v + acc * 0.001)
    acc = lerp4f(acc, d, 0.5) + dot3(d, v) * 0.0001
  }
  return getx(acc)
}
function bumpArray(array a) : int {
  int s = 0
  int n = a.len()
  for (int i = 0; i < n; i++) { int x = a[i]; a[i] = x + 1; s += x }
  return s
}
function tableKernel(table t, int n) : int {
  int s = 0
  for (int i = 0; i < n; i++) {
    int k = i & 1023
    t[k] = i
    int v = t[k]
    int w = t.alpha
    t.alpha = w + 1
    s += v
  }
  return s
}
)";

int int_of(const ZellDynamic& v) {
  if (!(v.tag & ZT_INT)) fatal("can't convert dynamic to int");
  return int32_t(v.payload);
}

int sum_array_cpp(const ZellArray* a) {
  int s = 0;
  for (int i = 0; i < a->num; i++) {
    const ZellDynamic& v = a->data.get()[i];
    if (!(v.tag & ZT_INT)) fatal("can't convert dynamic to int");
    s += int32_t(v.payload);
  }
  return s;
}

__attribute__((noinline)) int sum_vector(const std::vector<int>& v) {
  int s = 0;
  for (int x : v) s += x;
  return s;
}

int bump_array_cpp(ZellArray* a) {
  int s = 0;
  for (int i = 0; i < a->num; i++) {
    ZellDynamic& v = a->data.get()[i];
    const int x = int_of(v);
    v = x + 1;
    s += x;
  }
  return s;
}

__attribute__((noinline)) int bump_vector(std::vector<int>& v) {
  int s = 0;
  for (int& x : v) s += x++;
  return s;
}

// The same reads and writes as tableKernel; the string key is interned once.
int table_kernel_cpp(ZellTable* t, ZellDynamic alpha, int n) {
  int s = 0;
  ZellDynamic v;
  for (int i = 0; i < n; i++) {
    const ZellDynamic k = ZellDynamic::fromInt(i & 1023);
    if (!t->set(k, ZellDynamic::fromInt(i)) || !t->get(k, &v)) fatal("no such key in the table");
    s += int_of(v);
    if (!t->get(alpha, &v) || !t->set(alpha, ZellDynamic::fromInt(int_of(v) + 1))) fatal("no such key in the table");
  }
  return s;
}

__attribute__((noinline)) int table_kernel_plain(std::unordered_map<int, int>& ints,
                                                 std::unordered_map<std::string, int>& texts, int n) {
  int s = 0;
  for (int i = 0; i < n; i++) {
    const int k = i & 1023;
    ints.at(k) = i;
    s += ints.at(k);
    texts.at("alpha") = texts.at("alpha") + 1;
  }
  return s;
}

inline __m128 dot3_cpp(__m128 a, __m128 b) {
  __m128 m = _mm_mul_ps(a, b);
  alignas(16) float f[4];
  _mm_store_ps(f, m);
  return _mm_set1_ps(f[0] + f[1] + f[2]);
}
inline __m128 norm3_cpp(__m128 v) {
  alignas(16) float f[4];
  _mm_store_ps(f, dot3_cpp(v, v));
  const float len = sqrtf(f[0]);
  return len == 0 ? _mm_setzero_ps() : _mm_div_ps(v, _mm_set1_ps(len));
}

float vec_kernel_cpp(int n) {
  __m128 acc = _mm_setzero_ps(), v = _mm_setr_ps(1, 2, 3, 4);
  for (int i = 0; i < n; i++) {
    __m128 d = norm3_cpp(_mm_add_ps(v, _mm_mul_ps(acc, _mm_set1_ps(0.001f))));
    __m128 l = _mm_add_ps(acc, _mm_mul_ps(_mm_sub_ps(d, acc), _mm_set1_ps(0.5f)));
    acc = _mm_add_ps(l, _mm_mul_ps(dot3_cpp(d, v), _mm_set1_ps(0.0001f)));
  }
  return _mm_cvtss_f32(acc);
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  std::unique_ptr<ZellCode> code =
      compile_bench_program("zell_dynamic_bench", SOURCE, [](ZellSymbols& s) { s.addStdLib(); });
  if (!code) return 1;
  ZellVM* vm = code->createVM();
  auto sum = ZellEntry<int(ZellVM*, ZellArray*)>::of(code->findFunction("sumArray"));
  auto vec = ZellEntry<float(ZellVM*, int)>::of(code->findFunction("vecKernel"));
  auto bump = ZellEntry<int(ZellVM*, ZellArray*)>::of(code->findFunction("bumpArray"));
  auto table = ZellEntry<int(ZellVM*, ZellTable*, int)>::of(code->findFunction("tableKernel"));
  if (!sum || !vec || !bump || !table) return 1;

  const int n = 1000000;
  ZellArray* a = vm->newArray(n);
  std::vector<int> plain(n);
  for (int i = 0; i < n; i++) {
    a->append({ZT_INT, uint32_t(i & 1023)});
    plain[size_t(i)] = i & 1023;
  }
  volatile int sink = 0;
  volatile float fsink = 0;
  double zs = best_ms([&] {
    a->addRef();  // handed to the callee
    sink = sum(vm, a);
  });
  double cs = best_ms([&] { sink = sum_array_cpp(a); });
  double ps = best_ms([&] { sink = sum_vector(plain); });
  printf("sum of %d dynamic ints: zell %7.2f ms  twin %7.2f ms  ratio %.2f (goal <= 2)  vs std::vector %.2f\n", n, zs,
         cs, zs / cs, zs / ps);
  double zb = best_ms([&] {
    a->addRef();
    sink = bump(vm, a);
  });
  double cb = best_ms([&] { sink = bump_array_cpp(a); });
  double pb = best_ms([&] { sink = bump_vector(plain); });
  printf("sum and write back %d:  zell %7.2f ms  twin %7.2f ms  ratio %.2f (goal <= 2)  vs std::vector %.2f\n", n, zb,
         cb, zb / cb, zb / pb);
  double zv = best_ms([&] { fsink = vec(vm, n); });
  double cv = best_ms([&] { fsink = vec_kernel_cpp(n); });
  printf("vec4f kernel, %d steps:  zell %7.2f ms  twin %7.2f ms  ratio %.2f (goal <= 2)\n", n, zv, cv, zv / cv);
  {
    const int steps = 1000000;
    ZellTable* t = vm->newTable(2048);
    ZellDynamic alpha("alpha", vm);
    std::unordered_map<int, int> ints;
    std::unordered_map<std::string, int> texts{{"alpha", 0}};
    for (int k = 0; k < 1024; k++) {
      t->newSlot(ZellDynamic::fromInt(k), ZellDynamic::fromInt(0));
      ints[k] = 0;
    }
    t->newSlot(alpha, ZellDynamic::fromInt(0));
    double zt = best_ms([&] {
      t->addRef();
      sink = table(vm, t, steps);
    });
    double ct = best_ms([&] { sink = table_kernel_cpp(t, alpha, steps); });
    double pt = best_ms([&] { sink = table_kernel_plain(ints, texts, steps); });
    printf("table, %d steps of 2 int-key and 2 string-key accesses:  zell %7.2f ms  twin %7.2f ms  ratio %.2f (goal <= 2)"
           "  vs std::unordered_map %.2f\n", steps, zt, ct, zt / ct, zt / pt);
    t->delRef();
  }
  (void)sink;
  (void)fsink;
  a->delRef();
  vm->destroy();
  return 0;
}
