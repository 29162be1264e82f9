// The dump: a round trip, damaged dumps, the replay tool and the build timeout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "bpTestUtil.h"
#include "misc/qy_log.h"
#include "misc/qy_streams.h"
#include "physfsScratch.h"

namespace {

using BroadPhaseDump = PhysfsScratch;

CollProxyData data_of(uint32_t obj) {
  CollProxyData d;
  d.obj = obj;
  d.user = 0x1234;
  d.refCount = 3;
  return d;
}

// A broad phase with a tree, free slots and a dirty list holding a -1.
void fill(BroadPhase& bp) {
  for (int i = 0; i < 300; i++) {
    // Rows hold 40 boxes spaced 12 apart and 13 wide, so neighbours in a row overlap by 1 and the
    // saved pair list is not empty. For i = 41 the box is x 12 to 25, z 30 to 32; rows are 30
    // apart and never meet.
    float x = float(i % 40) * 12.0f, z = float(i / 40) * 30.0f;
    bp.addProxy(box_xz(x, z, x + 13, z + 2), data_of(uint32_t(i + 2)));
  }
  // This builds the tree and empties the dirty list, so the dump's dirty entries come only from
  // the changes below.
  bp.updatePairs([](int, int) {});
  bp.removeProxy(17);
  bp.moveProxy(20, box_xz(100, 100, 101, 101), make_vec4(1, 1, 0, 0));
  // The touch gives proxy 21 a dirty entry first; its removal then turns that entry into the -1.
  bp.touchProxy(21);
  bp.removeProxy(21);
}

void save_to(const BroadPhase& bp, const char* path) {
  PhysFSFileOutputStream out(path, false);
  bp.save(out);
}

std::string read_bytes(const char* path) {
  DynArray<char> bytes;
  EXPECT_TRUE(read_whole_file(path, bytes));
  return std::string(bytes.data, size_t(bytes.num));
}

TEST_F(BroadPhaseDump, SaveThenLoadGivesTheSameState) {
  BroadPhase bp;
  fill(bp);
  save_to(bp, "bpdata");
  std::string bytes = read_bytes("bpdata");
  // The layout is a 4-byte node count, 32 bytes a node, firstFree and root, then the dirty and
  // pair lists, each behind its own 4-byte count.
  EXPECT_EQ(bytes.size(), size_t(4 + 32 * bp.nodes.num + 8 + 4 + 4 * bp.dirty.num + 4 + 8 * bp.pairs.num));
  BroadPhase back;
  PhysFSFileInputStream in("bpdata");
  back.load(in);
  ASSERT_EQ(back.nodes.num, bp.nodes.num);
  // Only the first 30 bytes of each node are compared, so a difference after them does not fail
  // the test.
  for (int i = 0; i < bp.nodes.num; i++) EXPECT_EQ(memcmp(&back.nodes[i], &bp.nodes[i], 30), 0) << "node " << i;
  EXPECT_EQ(back.firstFree, bp.firstFree);
  EXPECT_EQ(back.root, bp.root);
  EXPECT_EQ(std::vector<int>(back.dirty.begin(), back.dirty.end()), std::vector<int>(bp.dirty.begin(), bp.dirty.end()));
  ASSERT_EQ(back.pairs.num, bp.pairs.num);
  EXPECT_EQ(memcmp(back.pairs.data, bp.pairs.data, 8 * size_t(bp.pairs.num)), 0);
  // This must stay last: collect_pairs runs updatePairs, which empties the dirty lists compared
  // above.
  EXPECT_EQ(collect_pairs(back), collect_pairs(bp));
}

// Each case damages one field of a good dump.
TEST_F(BroadPhaseDump, DamagedDumpsFailWithTheirMessage) {
  BroadPhase bp;
  fill(bp);
  save_to(bp, "good");
  const std::string good = read_bytes("good");
  // heads is the offset of firstFree. From there root is at +4, the dirty count at +8 and the
  // first dirty entry at +12. Inside a node record the cases use a child at byte 20, the parent at
  // 24 and, in a free node, the next free index at 0.
  const int n = bp.nodes.num, heads = 4 + 32 * n;
  // Proxy 5 is never removed by fill, so its node is in use; with hundreds of proxies the root is
  // an inner node with children.
  int leaf = 5, inner = bp.root;
  auto put = [](std::string& s, int at, int v) { memcpy(&s[size_t(at)], &v, 4); };
  // position is the byte offset of the field the loader must blame, not where reading stopped. The
  // file cut short blames offset 0, because the node count there promises more bytes than are
  // left.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* message;
    int position;
  } cases[] = {
      {"cut short", [&](std::string& s) { s.resize(size_t(heads - 10)); }, "count beyond the end", 0},
      {"negative node count", [&](std::string& s) { put(s, 0, -3); }, "negative count", 0},
      {"huge dirty count", [&](std::string& s) { put(s, heads + 8, 1 << 30); }, "count beyond the end", heads + 8},
      {"free list outside", [&](std::string& s) { put(s, heads, n + 5); }, "free list leaves", heads},
      {"free list on a used node", [&](std::string& s) { put(s, heads, leaf); }, "free list reaches a used node",
       heads},
      {"free list loop", [&](std::string& s) { put(s, 4 + 32 * bp.firstFree, bp.firstFree); },
       "free list leaves", 4 + 32 * bp.firstFree},
      {"root outside", [&](std::string& s) { put(s, heads + 4, n); }, "bad root", heads + 4},
      {"child outside", [&](std::string& s) { put(s, 4 + 32 * inner + 20, -7); }, "bad child", 4 + 32 * inner + 20},
      {"parent outside", [&](std::string& s) { put(s, 4 + 32 * leaf + 24, n + 1); }, "bad parent",
       4 + 32 * leaf + 24},
      {"dirty entry outside", [&](std::string& s) { put(s, heads + 12, -2); }, "bad dirty entry", heads + 12},
  };
  // Each case damages a fresh copy, so one case's damage cannot trigger another's message.
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    ASSERT_TRUE(write_whole_file("bad", bytes.data(), int(bytes.size())));
    BroadPhase back;
    PhysFSFileInputStream in("bad");
    try {
      back.load(in);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const InputStream::Exception& e) {
      EXPECT_NE(strstr(e.message, c.message), nullptr) << c.what << ": " << e.message;
      EXPECT_EQ(e.position, c.position) << c.what;
    }
    EXPECT_EQ(back.nodes.num, 0) << c.what << ": a failed load leaves the broad phase empty";
    EXPECT_EQ(back.root, -1);
  }
}

std::string log_text() {
  DynArray<int> lines;
  DynArray<char> text;
  copy_debug_log(lines, text);
  return std::string(text.data, size_t(text.num));
}

TEST_F(BroadPhaseDump, ReplayToolRunsGoodDumpsAndReportsDamagedOnes) {
  BroadPhase bp;
  fill(bp);
  save_to(bp, "bpdata");
  test_broad_phase_data("bpdata");
  std::string log = log_text();
  // The log may hold earlier runs, so the last loading line is taken and the later lines are
  // searched for only after it.
  size_t loading = log.rfind("loading BroadPhase test data from bpdata");
  ASSERT_NE(loading, std::string::npos);
  EXPECT_NE(log.find("testing updatePairs()", loading), std::string::npos);
  EXPECT_NE(log.find("BroadPhase test done!", loading), std::string::npos);
  // A file that cannot be opened is logged with position -1, and the call still returns normally.
  test_broad_phase_data("missing");
  log = log_text();
  EXPECT_NE(log.find("error in missing at -1: file not opened"), std::string::npos);
}

// The directory is named after the test process. The child of the exit test passes getppid() and
// the parent getpid(), so both arrive at the same path.
std::filesystem::path timeout_dir(pid_t testProcess) {
  return std::filesystem::temp_directory_path() / ("qy_bptimeout_" + std::to_string(testProcess));
}

// A build task stuck on a worker: the waiting thread runs out of work, the dump
// and the task state are logged and the wait ends in the fatal error. A task that
// would run on the waiting thread itself is sent back, so only a worker holds it.
TEST(BroadPhaseTimeout, AStalledBuildIsFatal) {
  std::filesystem::path dir = timeout_dir(getpid());
  // The block runs in a child process and only its stderr is matched. Hence stdout is flushed and
  // then redirected to stderr, and PhysFS is set up inside the child.
  EXPECT_EXIT(
      {
        fflush(stdout);
        dup2(2, 1);
        std::filesystem::path childDir = timeout_dir(getppid());
        std::filesystem::create_directories(childDir);
        PHYSFS_init(nullptr);
        PHYSFS_setWriteDir(childDir.c_str());
        BroadPhase bp;
        bp.addProxy(box_xz(1, 1, 2, 2), data_of(5));
        DummyTask dummy("BP dummy");
        dummy.addSub(new FuncTask("stuck build", [](FuncTask*) {
          if (std::this_thread::get_id() == main_thread_id) return MultiTask::RESTART;
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }));
        dummy.schedule();
        bp.waitForBuild(dummy, 200);
      },
      ::testing::ExitedWithCode(100),
      "running tasks:\n.*current tasks:.*stuck build.*dummy task:\n.*\\(BP dummy\\) S:1 1 subs"
      ".*Timeout in BroadPhase::updatePairs");
  // One node, the two list heads, one dirty entry and no pairs make 56 bytes. The entry is still
  // there because no updatePairs has run.
  EXPECT_EQ(std::filesystem::file_size(dir / "bpdata"), 4u + 32 + 8 + 4 + 4 + 4) << "the dump is written";
  std::filesystem::remove_all(dir);
}

}  // namespace
