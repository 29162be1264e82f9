// Costs of the mask operations, each beside the baseline its goal is stated
// against, measured in the same run (best of several repetitions):
//   erode/expand (r = 1, 4, 16) on a blob covering about a third of the map
//     against a plain per-cell disc test: goal >= 10x faster at r = 4 and 16;
//   unshifted bitwise against a 32 KB memcpy (goal <= 2x), shifted against
//     unshifted (goal <= 4x);
//   flood fill and random fill over a full region, cells per second;
//   placePointsMany (500 points) and placePointsFew (40 points), attempts per second;
//   testOverlap of two small masks far apart next to a full testMask;
//   a mask method called from a script.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bestSeconds.h"
#include "bitMap.h"
#include "intMap.h"
#include "misc/qy_time.h"

namespace {

volatile int benchmark_sink;

using MaskPtr = std::unique_ptr<BitMap>;

MaskPtr blob(float coverage) {
  MaskPtr m(new BitMap(0u));
  uint64_t seed = 11;
  while (m->getArea() < int(coverage * float(MASK_CELLS))) {
    float cx = float(RndGen::next32(seed) % 512), cz = float(RndGen::next32(seed) % 512);
    MaskPtr disc(BitMap::makeCircle(cx, cz, float(RndGen::next32(seed) % 40 + 20)));
    m->bitwiseInplace(disc.get(), 14, 0, 0);
  }
  return m;
}

// The disc test of every cell, stopping at the first disc cell that decides it.
BitMap* per_cell_morph(const BitMap& m, int r, bool grow) {
  BitMap* out = new BitMap(0u);
  for (int z = 0; z < MASK_SIDE; z++)
    for (int x = 0; x < MASK_SIDE; x++) {
      bool v = !grow;
      for (int oz = -r; oz <= r && v == !grow; oz++)
        for (int ox = -r; ox <= r; ox++)
          if (ox * ox + oz * oz <= r * r && m.cell(x + ox, z + oz) == grow) {
            v = grow;
            break;
          }
      out->put(x, z, v);
    }
  return out;
}

void bench_morph(BitMap& m) {
  std::printf("erode/expand on a blob of %d cells (%.0f%% of the map)\n", m.getArea(),
              100.0 * m.getArea() / double(MASK_CELLS));
  for (int r : {1, 4, 16}) {
    for (bool grow : {false, true}) {
      double fast = best_seconds(5, [&] { delete (grow ? m.expandBy(r) : m.erodeBy(r)); });
      double plain = best_seconds(1, [&] { delete per_cell_morph(m, r, grow); });
      std::printf("  %-6s r=%-2d  %8.3f ms   per-cell %9.3f ms   %6.1fx\n", grow ? "expand" : "erode", r, fast * 1e3,
                  plain * 1e3, plain / fast);
    }
  }
}

void bench_truth(BitMap& a, BitMap& b) {
  static uint32_t src[MASK_WORDS], dst[MASK_WORDS];
  memcpy(src, a.bits, sizeof(src));
  double copy = best_seconds(2000, [&] {
    memcpy(dst, src, sizeof(dst));
    asm volatile("" : : "r"(dst) : "memory");
  });
  double plain = best_seconds(2000, [&] { delete a.bitwise(&b, 6, 0, 0); });
  double shifted = best_seconds(2000, [&] { delete a.bitwise(&b, 6, 37, -5); });
  double inPlace = best_seconds(2000, [&] { a.bitwiseInplace(&b, 6, 0, 0); });
  double alloc = best_seconds(2000, [&] { delete new BitMap(BitMap::UNFILLED); });
  double moved = best_seconds(2000, [&] { delete a.shiftedCopy(37, -5); });
  double count = best_seconds(2000, [&] { benchmark_sink = a.testMask(&b, 6, 0, 0); });
  double countShifted = best_seconds(2000, [&] { benchmark_sink = a.testMask(&b, 6, 37, -5); });
  std::printf("shiftedCopy %.2f us; testMask unshifted %.2f us, shifted %.2f us\n", moved * 1e6, count * 1e6, countShifted * 1e6);
  std::printf("bitwise: 32 KB memcpy %.2f us, unshifted %.2f us (%.2fx memcpy), in place %.2f us, a new mask alone %.2f us, shifted %.2f us (%.2fx unshifted)\n",
              copy * 1e6, plain * 1e6, plain / copy, inPlace * 1e6, alloc * 1e6, shifted * 1e6, shifted / plain);
}

void bench_regions() {
  MaskPtr full(new BitMap(~0u));
  double fill = best_seconds(20, [&] { delete full->floodFillMask(5, 5); });
  std::printf("floodFillMask over the full map: %.3f ms, %.1f M cells/s\n", fill * 1e3, double(MASK_CELLS) / fill / 1e6);
  MaskPtr maze = blob(0.5f);
  int start = maze->findPixel(true);
  MaskPtr region(maze->floodFillMask(cell_x(start), cell_z(start)));
  int n = region->getArea();
  double blobFill = best_seconds(20, [&] { delete maze->floodFillMask(cell_x(start), cell_z(start)); });
  std::printf("floodFillMask of a blob region (%d cells): %.3f ms, %.1f M cells/s\n", n, blobFill * 1e3, n / blobFill / 1e6);
  double random = best_seconds(5, [&] { delete full->randomFill(5, 5, MASK_CELLS); });
  std::printf("randomFill over the full map: %.3f ms, %.1f M cells/s\n", random * 1e3, double(MASK_CELLS) / random / 1e6);
}

void bench_placement(BitMap& m) {
  DynArray<int> places;
  m.collectPlaces(places, "");
  double many = best_seconds(3, [&] {
    DynArray<int> pts;
    m.placePointsMany(places, 500, pts);
  });
  double few = best_seconds(5, [&] {
    DynArray<int> pts;
    m.placePointsFew(places, 40, pts);
  });
  std::printf("placePointsMany 500 points: %.2f ms, %.0f points/s\n", many * 1e3, 500 / many);
  std::printf("placePointsFew 40 points (400 attempts): %.3f ms, %.0f attempts/s\n", few * 1e3, 400 / few);
  DynArray<float> radii;
  for (int i = 0; i < 10; i++) radii.push(float(5 + i));
  double circles = best_seconds(5, [&] {
    DynArray<int> pts;
    m.placeCircleCells(places, radii, pts);
  });
  std::printf("placeCircles 10 circles (500 attempts): %.3f ms, %.0f attempts/s\n", circles * 1e3, 500 / circles);
}

void bench_overlap() {
  MaskPtr a(BitMap::makeCircle(50, 50, 10)), b(BitMap::makeCircle(300, 300, 10));
  a->updateBounds();
  b->updateBounds();
  volatile int sink = 0;
  double apart = best_seconds(20000, [&] { sink = a->testOverlap(b.get(), 0, 0); });
  double near = best_seconds(20000, [&] { sink = a->testOverlap(b.get(), -250, -250); });
  double full = best_seconds(2000, [&] { sink = a->testMask(b.get(), 8, 0, 0); });
  std::printf("testOverlap of small masks: far apart %.3f us, overlapping %.3f us; full testMask %.2f us\n", apart * 1e6,
              near * 1e6, full * 1e6);
}

void bench_script(BitMap& m) {
  SQVM* vm = sqbind::create_vm(1024);
  bind_bitmap(vm);
  const char* src = "return function(m) { local n = 0; for (local i = 0; i < 100; i++) n += m.bitwise(m, 6, 1, 0).area(); return n }";
  sqbind::compile_buffer(vm, src, int(strlen(src)), "bench");
  sq_pushroottable(vm);
  sq_call(vm, 1, SQTrue, SQTrue);
  {
    sqbind::SqFunc<int> run(vm, sqbind::SqObject(vm, -1));
    sq_pop(vm, 2);
    sqbind::push(vm, m.makeCopy());
    sqbind::SqObject instance(vm, -1);
    sq_poptop(vm);
    double s = best_seconds(5, [&] { run(instance); });
    std::printf("from a script: shifted bitwise + area of a 512x512 mask %.2f us per call\n", s / 100 * 1e6);
  }
  sqbind::close_vm(vm);
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  MaskPtr third = blob(0.33f);
  bench_morph(*third);
  MaskPtr other = blob(0.5f);
  bench_truth(*third, *other);
  bench_regions();
  bench_placement(*third);
  bench_overlap();
  bench_script(*third);
  return 0;
}
