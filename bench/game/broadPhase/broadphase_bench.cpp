// Broad phase and collider construction figures:
//   1. updatePairs on scenes of 10,000 and 100,000 object-sized proxies with 10%
//      of them moving per call, against a naive count over all pairs (the pairs
//      of the first call, where every proxy is new, must equal the naive ones);
//   2. the 100,000-proxy tree build with 1, 2, 4 and 8 task threads (each count
//      in a child process, since the task system starts once per process);
//   3. create_ball_collider on 20,000 points into 32 and 256 balls.
// Usage: broadphase_bench [--no-naive-100k | --colliders]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ballCollider.h"
#include "broadPhase.h"
#include "misc/qy_random.h"
#include "misc/qy_time.h"
#include "wrappedBox.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Scene {
  BroadPhase bp;
  std::vector<int> ids;
  std::vector<__m128> boxes;
  uint64_t rnd = 12345;

  float u() { return RndGen::frand(rnd); }
  __m128 objectBox() {
    float x = 512 * u(), z = 512 * u(), w = 0.5f + 2.5f * u(), h = 0.5f + 2.5f * u();
    return make_vec4(x, z, x + w, z + h);
  }
  explicit Scene(int n) {
    for (int i = 0; i < n; i++) {
      boxes.push_back(objectBox());
      CollProxyData d;
      d.obj = uint32_t(i + 2);
      ids.push_back(bp.addProxy(boxes.back(), d));
    }
  }
  // 10% of the proxies take a step of up to 1 unit.
  void moveSome() {
    for (size_t k = 0; k < ids.size() / 10; k++) {
      size_t i = size_t(u() * float(ids.size()));
      __m128 step = make_vec4(2 * u() - 1, 2 * u() - 1, 0, 0);
      boxes[i] = boxes[i] + shuf_xyxy(step);
      bp.moveProxy(ids[i], boxes[i], step);
    }
  }
};

using Pairs = std::set<std::pair<int, int>>;

Pairs naive_pairs(const BroadPhase& bp) {
  Pairs out;
  for (int i = 0; i < bp.nodes.num; i++)
    for (int j = i + 1; j < bp.nodes.num; j++)
      if (wrapped_boxes_overlap(bp.nodes[i].box, bp.nodes[j].box) ||
          wrapped_boxes_overlap(bp.nodes[j].box, bp.nodes[i].box))
        out.insert({i, j});
  return out;
}

// Figures are the best of several runs: the machine may be shared.
void pairs_against_naive(int n, bool naive) {
  Scene s(n);
  Pairs got;
  auto t0 = Clock::now();
  s.bp.updatePairs([&](int a, int b) { got.insert({a, b}); });
  double first = ms_since(t0);
  const int calls = 30;
  size_t reported = 0;
  double step = 1e30;
  for (int c = 0; c < calls; c++) {
    s.moveSome();
    auto t = Clock::now();
    s.bp.updatePairs([&](int, int) { reported++; });
    step = std::min(step, ms_since(t));
  }
  printf("%7d proxies: first updatePairs %.2f ms (%zu pairs), with 10%% moving %.3f ms per call (%.0f pairs)\n", n,
         first, got.size(), step, double(reported) / calls);
  if (!naive) return;
  Scene fresh(n);
  Pairs all;
  double naiveMs = 1e30;
  for (int r = 0; r < (n > 20000 ? 1 : 3); r++) {
    auto t = Clock::now();
    all = naive_pairs(fresh.bp);
    naiveMs = std::min(naiveMs, ms_since(t));
  }
  printf("%7d proxies: naive count over all pairs %.1f ms, %s; naive / updatePairs = %.0fx\n", n, naiveMs,
         all == got ? "same pairs" : "PAIRS DIFFER", naiveMs / step);
}

double time_build(int threads) {
  std::string cmd = "QY_TASK_THREADS=" + std::to_string(threads) + " /proc/" + std::to_string(getpid()) +
                    "/exe --scaling-child 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  double ms = -1;
  char line[256];
  while (p && fgets(line, sizeof line, p)) sscanf(line, "RESULT %lf", &ms);
  if (p) pclose(p);
  return ms;
}

// The child: the best of several rebuilds of the 100,000-proxy tree (no proxy
// dirty, so the call is the build alone).
int scaling_child() {
  init_multi_task(0);
  Scene s(100000);
  s.bp.updatePairs([](int, int) {});
  double best = 1e30;
  for (int c = 0; c < 10; c++) {
    auto t = Clock::now();
    s.bp.updatePairs([](int, int) {});
    best = std::min(best, ms_since(t));
  }
  printf("RESULT %f\n", best);
  close_multi_task();
  return 0;
}

void scaling() {
  double one = 0;
  for (int threads : {1, 2, 4, 8}) {
    double ms = time_build(threads);
    if (threads == 1) one = ms;
    printf("100000 proxies, %d task thread%s: tree build %.2f ms (speed-up %.2fx)\n", threads, threads > 1 ? "s" : "",
           ms, one / ms);
  }
}

void colliders() {
  uint64_t rnd = 99;
  std::vector<__m128> base;
  for (int i = 0; i < 20000; i++)
    base.push_back(make_vec4(8 * RndGen::frand(rnd), 8 * RndGen::frand(rnd), 8 * RndGen::frand(rnd), 0.1f));
  for (int k : {32, 256}) {
    double ms = 1e30;
    for (int run = 0; run < 3; run++) {
      std::vector<__m128> pts = base;
      auto t = Clock::now();
      BallCollider* c = create_ball_collider(GenSlice<__m128>(pts.data(), int(pts.size())), k, 100);
      ms = std::min(ms, ms_since(t));
      c->delRef();
    }
    double distances = 20000.0 * k * 101;  // 100 iterations and the final assignment
    printf("create_ball_collider: 20000 points, %d balls, 100 iterations: %.1f ms, %.2f ns per distance\n", k, ms,
           ms * 1e6 / distances);
  }
}

}  // namespace

int main(int argc, char** argv) {
  init_timer();  // as the game does first: log lines are stamped with the time since
  if (argc > 1 && strcmp(argv[1], "--scaling-child") == 0) return scaling_child();
  if (argc > 1 && strcmp(argv[1], "--colliders") == 0) {
    colliders();
    return 0;
  }
  bool naive100k = !(argc > 1 && strcmp(argv[1], "--no-naive-100k") == 0);
  init_multi_task(0);
  pairs_against_naive(10000, true);
  pairs_against_naive(100000, naive100k);
  scaling();
  colliders();
  close_multi_task();
  return 0;
}
