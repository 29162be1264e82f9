/*
 * Follows profiler blocks along two routes: a listener called as blocks open and close, and a
 * recording that is dumped to a file and read back. The listener and the enabled switch are shared
 * by all threads, so each test turns off what it turned on. A dump also empties the recording, so
 * one test's blocks do not show up in the next one's count.
 */
#include "misc/qy_profiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "misc/qy_profilerListener.h"

namespace {

// What the listener saw, as "+name@depth" and "-@depth".
thread_local std::vector<std::string> seen;

// The callbacks capture nothing and append to the calling thread's own list, so they need no lock.
const ProfilerListener recorder = {
    [](const char* name, uint32_t, int depth) { seen.push_back("+" + std::string(name) + "@" + std::to_string(depth)); },
    [](int depth) { seen.push_back("-@" + std::to_string(depth)); }};

TEST(Profiler, AListenerSeesNestedBlocksWithTheirDepthsOnEveryThread) {
  seen.clear();
  profiler_set_listener(&recorder);
  {
    ProfilerBlock outer("outer", 0);
    { ProfilerBlock inner("inner", 0); }
  }
  std::vector<std::string> other;
  std::thread([&other] {
    { ProfilerBlock b("worker", 0); }
    // Copied inside the worker, because its thread_local list is destroyed with the thread. The
    // join makes the copy ready to read.
    other = seen;
  }).join();
  profiler_set_listener(nullptr);
  { ProfilerBlock unheard("unheard", 0); }
  // Depth counts from 1 at the outermost block, and the worker starts at 1 again. "unheard" is
  // missing because the listener was removed before it.
  EXPECT_EQ(seen, (std::vector<std::string>{"+outer@1", "+inner@2", "-@2", "-@1"}));
  EXPECT_EQ(other, (std::vector<std::string>{"+worker@1", "-@1"}));
  EXPECT_EQ(profiler_block_depth(), 0);
}

// Each dumped line without its times: "thread depth colour name".
std::vector<std::string> dumped_blocks(const std::string& path, int& count) {
  std::ifstream in(path);
  std::string header;
  std::getline(in, header);
  // Stays -1 if the header does not match.
  count = -1;
  sscanf(header.c_str(), "qyprof 1 %d", &count);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string thread, depth, begin, end, color, name;
    std::getline(f, thread, '\t'), std::getline(f, depth, '\t'), std::getline(f, begin, '\t');
    // The name comes last and is read to the end of the line, so a tab in it would do no harm.
    std::getline(f, end, '\t'), std::getline(f, color, '\t'), std::getline(f, name);
    EXPECT_LE(std::stoll(begin), std::stoll(end)) << line;
    out.push_back(thread + " " + depth + " " + color + " " + name);
  }
  return out;
}

TEST(Profiler, RecordsClosedBlocksWhileEnabledAndDumpsThem) {
  std::string path = testing::TempDir() + "profiler_test.prof";
  // Opened before recording starts but closed during it, so it is recorded; "before enabling" also
  // closes too early and is not.
  ProfilerBlock open("open", 0xff000001);
  { ProfilerBlock before("before enabling", 0); }
  profiler_set_enabled(true);
  {
    ProfilerBlock outer("outer", 0xff112233);
    { ProfilerBlock inner("inner", 0xff445566); }
  }
  std::thread([] {
    profiler_register_thread("worker");
    ProfilerBlock b("work", 0xff778899);
  }).join();
  // More ends than open blocks: the open one is closed (and recorded), the rest do nothing.
  for (int i = 0; i < 3; i++) profiler_end_block();
  EXPECT_EQ(profiler_block_depth(), 0);
  profiler_set_enabled(false);
  { ProfilerBlock after("after disabling", 0); }
  int count = 0;
  // The four are inner, outer, work and open: a block is recorded when it closes, so inner comes
  // before outer.
  EXPECT_EQ(profiler_dump_blocks_to_file(path.c_str()), 4);
  std::string me = profiler_thread_name() ? profiler_thread_name() : "-";
  EXPECT_EQ(dumped_blocks(path, count), (std::vector<std::string>{me + " 3 ff445566 inner", me + " 2 ff112233 outer",
                                                                   "worker 1 ff778899 work", me + " 1 ff000001 open"}));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(profiler_dump_blocks_to_file(path.c_str()), 0);  // the dump forgot them
  // A file that cannot be opened gives -1, distinct from 0 for an empty recording.
  EXPECT_EQ(profiler_dump_blocks_to_file("/nonexistent-folder/x.prof"), -1);
  std::remove(path.c_str());
}

// A task names its block and may be deleted inside it, long before the dump.
TEST(Profiler, BlockNamesOutliveTheirOwners) {
  std::string path = testing::TempDir() + "profiler_names.prof";
  profiler_set_enabled(true);
  std::string* owner = new std::string("task that deletes itself");
  profiler_begin_block(owner->c_str(), 0);
  // Overwriting the text before freeing it exposes a profiler that kept only the pointer: the dump
  // could no longer show the old name by luck.
  owner->assign(owner->size(), 'x');
  delete owner;
  profiler_end_block();
  // Of these 100 characters the dump keeps 63.
  std::string longName(100, 'n');
  { ProfilerBlock b(longName.c_str(), 0); }
  profiler_set_enabled(false);
  ASSERT_EQ(profiler_dump_blocks_to_file(path.c_str()), 2);
  int count = 0;
  std::vector<std::string> blocks = dumped_blocks(path, count);
  std::string me = profiler_thread_name() ? profiler_thread_name() : "-";
  EXPECT_EQ(blocks, (std::vector<std::string>{me + " 1 00000000 task that deletes itself",
                                              me + " 1 00000000 " + std::string(63, 'n')}));
  std::remove(path.c_str());
}

}  // namespace
