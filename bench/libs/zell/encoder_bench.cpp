// Encoder throughput on a generated stream of a million instructions (moves,
// arithmetic, memory operands, SSE, local branches): put, link and encode,
// directly and through a capture replayed once. Items are instructions.
#include <benchmark/benchmark.h>

#include <vector>

#include "../../benchMain.h"
#include "misc/qy_heap.h"
#include "zell/encoder/encoder.h"

namespace {

constexpr int STREAM = 1000000;

struct Put {
  int n;
  int32_t w[4];
};

// A stream with a local label every 16 puts and a branch back to it.
std::vector<Put> make_stream() {
  std::vector<Put> s;
  s.reserve(STREAM + STREAM / 16);
  for (int i = 0; (int)s.size() < STREAM; i++) {
    int r = i & 15, q = (i >> 4) & 15;
    switch (i % 8) {
      case 0: s.push_back({2, {D_LOCAL, 1}}); break;
      case 1: s.push_back({4, {MOV_RM, r, q, (i & 0xFF) * 4}}); break;
      case 2: s.push_back({3, {ADD_RR, r, q}}); break;
      case 3: s.push_back({4, {MOVSS_XM, r, R_BP, -16}}); break;
      case 4: s.push_back({3, {CMP_RI, r, i & 0xFFFF}}); break;
      case 5: s.push_back({4, {MOV_MR, q, 8, r}}); break;
      case 6: s.push_back({3, {MULPS_XX, r, q}}); break;
      case 7: s.push_back({3, {JCC_LB, CC_NE, 1}}); break;
    }
  }
  return s;
}

const std::vector<Put>& stream() {
  static const std::vector<Put> s = make_stream();
  return s;
}

void put_all(dasm_State* D) {
  for (const Put& p : stream()) dasm_vput(D, p.n, p.w);
}

// One block for every iteration, so the figures leave out the kernel's first
// touch of fresh pages.
size_t link_and_encode(dasm_State* D, benchmark::State& state) {
  static void* block = nullptr;
  static size_t blockSize = 0;
  size_t size = 0;
  if (dasm_link(D, &size) != DASM_S_OK) state.SkipWithError("link failed");
  if (size > blockSize) {
    dlfree(block);
    block = dlmalloc(size);
    blockSize = size;
  }
  if (dasm_encode(D, block) != DASM_S_OK) state.SkipWithError("encode failed");
  return size;
}

// One state for every run: its buffers (asmjit's sections, the capture) are
// kept for reuse as in a compilation of many functions, so the figures are the
// steady state, not the first growth of a 16 MB capture through the heap.
dasm_State* shared_state() {
  static dasm_State* D = [] {
    dasm_State* s = nullptr;
    dasm_init(&s, 2);
    return s;
  }();
  return D;
}

// Argument 0: puts encoded directly; 1: recorded in a capture, then replayed.
void BM_PutLinkEncode(benchmark::State& state) {
  stream();
  bool captured = state.range(0) != 0;
  dasm_State* D = shared_state();
  size_t size = 0;
  for (auto _ : state) {
    dasm_setup(D);
    if (captured) dasm_begincapture(D, 0);
    put_all(D);
    if (captured) {
      dasm_endcapture(D);
      dasm_replaycapture(D, 0);
    }
    size = link_and_encode(D, state);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * STREAM);
  state.counters["bytes"] = double(size);
}
BENCHMARK(BM_PutLinkEncode)->ArgName("captured")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
