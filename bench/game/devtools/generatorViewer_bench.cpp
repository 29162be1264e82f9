// The generator viewer's turnaround: from saving a watched file of the shown
// generator to the last of its new objects in the world, through the file
// watcher, the once-a-second check, the run on the task workers and one
// object per step. The steps here follow each other at once (no 50 ms pacing,
// no wait for the once-a-second check), so the figure is the work itself; the
// game adds up to a second before the check and 50 ms per object. Runs each
// shipped sample in turn.
#include <gtest/gtest.h>
#include <physfs.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devTools.h"
#include "fileNotify.h"
#include "gameplayModes.h"
#include "gen/gameobjFuncTable.h"
#include "generatorTasks.h"
#include "generatorViewerMode.h"
#include "misc/qy_time.h"
#include "sceneFixture.h"
#include "squirrel/sqbind_core.h"

SQVM* scratch_vm = nullptr;

namespace {

constexpr int ROUNDS = 5;

void add_at_once(GameObj* obj) {
  cur_state->add(obj);
  delete obj;
}

class GeneratorViewerBench : public SceneTest {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "generator_viewer_bench";
  GeneratorViewerMode& mode = *static_cast<GeneratorViewerMode*>(generator_viewer_mode);

  void SetUp() override {
    init_timer();  // the frame times below convert ticks at the clock's true rate only after this
    SceneTest::SetUp();
    startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
    gameobj_func_table.add_new_gameobj = add_at_once;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy(PCGEN_DIR, dir / "pcgen", std::filesystem::copy_options::recursive);
    std::filesystem::copy(PCGEN_DIR "/../pclib", dir / "pclib", std::filesystem::copy_options::recursive);  // imported
    if (!PHYSFS_isInit()) PHYSFS_init(nullptr);
    PHYSFS_mount(dir.c_str(), nullptr, 1);
    init_file_watch((dir.string() + "/").c_str());
    scratch_vm = sqbind::create_vm(1024);
  }
  void TearDown() override {
    set_game_mode(nullptr);
    wait_for_all_generators();
    remove_finished_generator_tasks();
    sqbind::close_vm(scratch_vm);
    close_file_watchers();
    PHYSFS_unmount(dir.c_str());
    SceneTest::TearDown();
  }
  // Steps until the run has ended and every published cloud has its object.
  void stepUntilShown() {
    do step();
    while (mode.running || mode.needRun);
    for (int shown = -1; shown != mode.spawned.num;) {
      shown = mode.spawned.num;
      step();
    }
  }
  void touch(const std::string& file) {
    std::ifstream in(dir / file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::ofstream(dir / file, std::ios::binary) << text.str();
  }
};

TEST_F(GeneratorViewerBench, SaveToNewObjects) {
  DynArray<String> listed;
  list_generator_scripts("pcgen", listed);
  std::vector<std::string> samples;
  for (const String& s : listed) samples.push_back(s.ptr());
  ASSERT_FALSE(samples.empty());
  std::printf("generator viewer: save of a watched file to the last new object, %d rounds, %u task workers\n", ROUNDS,
              task_worker_count.load());
  for (const std::string& sample : samples) {
    mode = GeneratorViewerMode();
    mode.scriptName = sample.c_str();
    set_game_mode(generator_viewer_mode);
    stepUntilShown();  // the first run
    ASSERT_FALSE(mode.watchedFiles.empty());
    std::vector<double> ms;
    int objects = 0;
    for (int r = 0; r < ROUNDS; r++) {
      clear_file_changes();
      const int64_t t0 = get_ref_time();
      touch(sample + ".zell");
      while (changed_files.empty()) poll_file_watchers();
      check_generator_viewer_files();
      ASSERT_TRUE(mode.needRun);
      stepUntilShown();
      ms.push_back(double(get_time_usec(get_ref_time() - t0)) / 1000.0);
      objects = mode.spawned.num;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %-24s %d object(s): best %.1f ms, median %.1f ms, worst %.1f ms\n", sample.c_str(), objects,
                ms.front(), ms[ms.size() / 2], ms.back());
    set_game_mode(nullptr);
  }
}

}  // namespace
