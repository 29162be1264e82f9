#include "appSettings.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "appConfig.h"
#include "misc/qy_log.h"
#include "processPriority.h"

namespace {

class AppSettings : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("qy_appsettings_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    snprintf(app_config_path, sizeof app_config_path, "%s", (dir / "settings.cfg").c_str());
    reset_app_config();
    gfx_quality = 1;
    gfx_quality_named = false;
    use_dev_tools = false;
    mouse_sensitivity = 1.0f;
    start_mode_name = nullptr;
    start_game_slot = -1;
  }
  void TearDown() override {
    reset_app_config();
    std::filesystem::remove_all(dir);
  }
  // The start-up order: forced defaults, the file, then the command line.
  void start(const std::string& file, std::vector<const char*> args) {
    std::ofstream(dir / "settings.cfg", std::ios::binary) << file;
    reset_app_config();
    args.insert(args.begin(), "quelmar");
    force_display_defaults();
    read_startup_settings();
    apply_command_line(int(args.size()), const_cast<char**>(args.data()));
  }
};

TEST_F(AppSettings, CommandLineWinsOverTheFile) {
  start("fullscreen=1\nvsync=1\n", {"-win"});
  EXPECT_FALSE(fullscreen_setting);
  EXPECT_TRUE(app_use_vsync);
  start("vsync=1\n", {"-novs"});
  EXPECT_FALSE(app_use_vsync);
  app_use_vsync = true;
  start("", {});
  EXPECT_FALSE(app_use_vsync);
  EXPECT_TRUE(fullscreen_setting);
  EXPECT_EQ(app_screen_wd, 0);
}

TEST_F(AppSettings, FileValues) {
  start("gfx_quality=HIGH\ndevkeys=true\nmouse_sensitivity = 0.5 \t\nscreen_wd=800\nscreen_ht=0x258\n", {});
  EXPECT_EQ(gfx_quality, 1);
  EXPECT_FALSE(use_dev_tools);
  EXPECT_EQ(mouse_sensitivity, 0.5f);
  EXPECT_EQ(app_screen_wd, 800);
  EXPECT_EQ(app_screen_ht, 600);
  start("gfx_quality=LoW\n", {});  // unlike the default, so a case-sensitive match fails
  EXPECT_EQ(gfx_quality, 0);
  start("gfx_quality=medium\n", {});
  EXPECT_EQ(gfx_quality, 0);  // names no level: kept
  start("devkeys=1\nprocess_priority=0\n", {});
  EXPECT_TRUE(use_dev_tools);
  EXPECT_EQ(get_process_priority(), 0);
}

TEST_F(AppSettings, Options) {
  const struct {
    std::vector<const char*> args;
    int wd, ht;
    bool aa, fullscreen, devmode;
    int gfx;
  } cases[] = {
      {{"-720"}, 1280, 720, false, true, false, 1},
      {{"-360", "-aa"}, 640, 360, true, true, false, 1},
      {{"-1024", "-aa", "-noaa", "-gfx-low"}, 1280, 1024, false, true, false, 0},
      {{"-win", "-fullscr", "-devmode", "-gfx-high", "-unknown"}, 0, 0, false, true, true, 1},
  };
  for (const auto& c : cases) {
    app_devmode = false;
    start("", c.args);
    EXPECT_EQ(app_screen_wd, c.wd);
    EXPECT_EQ(app_screen_ht, c.ht);
    EXPECT_EQ(use_ppaa, c.aa);
    EXPECT_EQ(fullscreen_setting, c.fullscreen);
    EXPECT_EQ(app_devmode, c.devmode);
    EXPECT_EQ(gfx_quality, c.gfx);
  }
}

// A software rasterizer starts at low quality unless the file or the command
// line names a quality; a file value that names no level names none.
TEST_F(AppSettings, SoftwareRasterizerDefaultsToLowUnlessAQualityIsNamed) {
  const char* const llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
  const struct {
    const char* file;
    std::vector<const char*> args;
    const char* renderer;
    int gfx;
  } cases[] = {
      {"", {}, llvmpipe, 0},
      {"", {}, "softpipe", 0},
      {"", {}, "Mesa SWRast", 0},
      {"", {}, "AMD Radeon RX 6600 (radeonsi, navi23)", 1},
      {"", {}, "", 1},
      {"gfx_quality=high\n", {}, llvmpipe, 1},
      {"gfx_quality=medium\n", {}, llvmpipe, 0},
      {"", {"-gfx-high"}, llvmpipe, 1},
      {"gfx_quality=low\n", {}, "NVIDIA GeForce GTX 1060", 0},
  };
  for (const auto& c : cases) {
    gfx_quality = 1;
    gfx_quality_named = false;
    start(c.file, c.args);
    default_quality_for_renderer(c.renderer);
    EXPECT_EQ(gfx_quality, c.gfx) << c.file << " " << c.renderer;
  }
}

// The log's lines about the graphics quality after a line of the test's own,
// each from its "Graphics quality".
std::vector<std::string> quality_lines_after(const std::string& mark) {
  DynArray<int> lines;
  DynArray<char> copy;
  copy_debug_log(lines, copy);
  std::string text(copy.data, size_t(copy.num));
  std::vector<std::string> out;
  size_t at = text.rfind(mark);
  if (at == std::string::npos) return {"(mark not found)"};
  while ((at = text.find("Graphics quality", at + 1)) != std::string::npos)
    out.push_back(text.substr(at, text.find('\n', at) - at));
  return out;
}

// The log says which quality is used and, when it is not the one the file
// names, why: a value that names no quality is reported as not valid, never as
// missing. A valid value or a renderer that keeps the default says nothing here.
TEST_F(AppSettings, TheLogSaysWhenTheFilesGraphicsQualityIsMissingOrNotValid) {
  const char* const llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
  const char* const radeon = "AMD Radeon RX 6600 (radeonsi, navi23)";
  const std::string software = ", and the renderer \"" + std::string(llvmpipe) +
                               "\" is a software rasterizer (gfx_quality=high or -gfx-high chooses high)";
  const std::string longValue(200, 'u');
  const struct {
    std::string file;
    std::vector<const char*> args;
    const char* renderer;
    int gfx;
    std::vector<std::string> logged;
  } cases[] = {
      {"", {}, llvmpipe, 0,
       {"Graphics quality low: the renderer \"" + std::string(llvmpipe) +
        "\" is a software rasterizer and settings.cfg names no gfx_quality (gfx_quality=high or -gfx-high chooses "
        "high)"}},
      {"", {}, radeon, 1, {}},
      {"gfx_quality=High\n", {}, llvmpipe, 1, {}},
      {"gfx_quality=low\n", {}, radeon, 0, {}},
      {"gfx_quality=ULTRA\n", {}, llvmpipe, 0,
       {"Graphics quality low: settings.cfg's gfx_quality \"ULTRA\" is not valid (low or high)" + software}},
      {"gfx_quality=ULTRA\n", {}, radeon, 1,
       {"Graphics quality high: settings.cfg's gfx_quality \"ULTRA\" is not valid (low or high)"}},
      {"gfx_quality=ULTRA\n", {"-gfx-low"}, radeon, 0,
       {"Graphics quality low: settings.cfg's gfx_quality \"ULTRA\" is not valid (low or high); the command line "
        "chooses low"}},
      {"gfx_quality=\n", {}, llvmpipe, 0,
       {"Graphics quality low: settings.cfg's gfx_quality \"\" is not valid (low or high)" + software}},
      {"gfx_quality=" + longValue + "\n", {}, radeon, 1,
       {"Graphics quality high: settings.cfg's gfx_quality \"" + longValue + "\" is not valid (low or high)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + c.renderer);
    gfx_quality = 1;
    gfx_quality_named = false;
    start(c.file, c.args);
    debug("-- test case");
    default_quality_for_renderer(c.renderer);
    EXPECT_EQ(gfx_quality, c.gfx);
    EXPECT_EQ(quality_lines_after("-- test case\n"), c.logged);
  }
}

TEST_F(AppSettings, StartAndSlotValuesAreAlsoOptions) {
  start("", {"-start", "-win", "-slot", "3"});
  EXPECT_STREQ(start_mode_name.ptr(), "-win");
  EXPECT_FALSE(fullscreen_setting);
  EXPECT_EQ(start_game_slot, 3);
  start("", {"-start", "a", "-start", ""});
  EXPECT_TRUE(start_mode_name.empty());
  start("", {"-slot"});
  EXPECT_EQ(start_game_slot, 3);
}

// An argument the start cannot use is refused with why, and with what it
// takes: an unknown one names every option, "-start" and "-slot" leave the
// modes and slots to the start. A value of "-start" or "-slot" is no unknown
// argument, and the last "-start" or "-slot" is the one that counts.
TEST_F(AppSettings, AnArgumentTheStartCannotUseIsRefusedWithWhatItTakes) {
  const std::string options =
      "; the arguments are: -aa -noaa -vs -novs -fullscr -win -devmode -profile -720 -360 -1024 -gfx-high -gfx-low "
      "-start MODE -slot N";
  const struct {
    std::vector<const char*> args;
    std::string refusal;
    ArgumentTakes takes;
  } cases[] = {
      {{}, "", ArgumentTakes::Options},
      {{"-win", "-360", "-720", "-1024", "-gfx-low", "-gfx-high", "-aa", "-noaa", "-vs", "-novs", "-fullscr",
        "-devmode", "-profile", "-slot", "0", "-start", "arena"},
       "", ArgumentTakes::Options},
      {{"-start", "-win", "-slot", "12"}, "", ArgumentTakes::Options},
      {{"-slot", "abc", "-slot", "3"}, "", ArgumentTakes::Options},
      {{"-slot", "999999999"}, "", ArgumentTakes::Options},  // the longest slot number
      {{"-start", "", "-start", "explore"}, "", ArgumentTakes::Options},
      {{"-bogus"}, "Unknown argument \"-bogus\"" + options, ArgumentTakes::Options},
      {{"-win", "arena", "-x"}, "Unknown argument \"arena\"" + options, ArgumentTakes::Options},
      {{""}, "Unknown argument \"\"" + options, ArgumentTakes::Options},
      {{"-slot", "abc", "-bogus"}, "Unknown argument \"-bogus\"" + options, ArgumentTakes::Options},
      {{"-start"}, "-start takes the name of a gameplay mode", ArgumentTakes::Mode},
      {{"-start", ""}, "-start takes the name of a gameplay mode", ArgumentTakes::Mode},
      {{"-start", "arena", "-start"}, "-start takes the name of a gameplay mode", ArgumentTakes::Mode},
      {{"-slot"}, "-slot takes a slot number", ArgumentTakes::Slot},
      {{"-slot", "abc"}, "-slot takes a slot number, not \"abc\"", ArgumentTakes::Slot},
      {{"-slot", "-1"}, "-slot takes a slot number, not \"-1\"", ArgumentTakes::Slot},
      {{"-slot", "+3"}, "-slot takes a slot number, not \"+3\"", ArgumentTakes::Slot},
      {{"-slot", "3x"}, "-slot takes a slot number, not \"3x\"", ArgumentTakes::Slot},
      {{"-slot", "9999999999"}, "-slot takes a slot number, not \"9999999999\"", ArgumentTakes::Slot},
      {{"-slot", ""}, "-slot takes a slot number", ArgumentTakes::Slot},
      {{"-slot", "3", "-slot"}, "-slot takes a slot number", ArgumentTakes::Slot},
      {{"-start", "-slot", "abc"}, "-slot takes a slot number, not \"abc\"", ArgumentTakes::Slot},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(" [") + a + "]";
    SCOPED_TRACE(line);
    start("", c.args);
    EXPECT_EQ(argument_refusal.ptr(), c.refusal);
    if (!c.refusal.empty()) {
      EXPECT_EQ(argument_refusal_takes, c.takes);
    }
  }
}

TEST(ProcessPriority, NiceValues) {
  EXPECT_EQ(nice_of(PRIORITY_NORMAL, THREAD_NORMAL), 0);
  EXPECT_EQ(nice_of(PRIORITY_ABOVE_NORMAL, THREAD_ABOVE_NORMAL), -6);
  EXPECT_EQ(nice_of(PRIORITY_HIGH, THREAD_HIGHEST), -12);
  EXPECT_EQ(nice_of(PRIORITY_IDLE, THREAD_NORMAL), 19);
}

// Threads of the process parked until it ends, one of them at least with a 9
// in its id (ids are handed out in turn: one in ten ends in 9).
void park_threads_up_to_a_nine() {
  static std::mutex m;
  static std::condition_variable never;
  for (int i = 0; i < 100; i++) {
    std::atomic<long> id{0};
    std::thread([&id] {
      std::unique_lock<std::mutex> lock(m);
      id = syscall(SYS_gettid);
      for (;;) never.wait(lock);
    }).detach();
    while (id == 0) std::this_thread::yield();
    if (std::to_string(id).find('9') != std::string::npos) return;
  }
}

// Threads of the process whose nice value is not `nice`.
int threads_not_at(int nice) {
  int off = 0;
  DIR* d = opendir("/proc/self/task");
  while (dirent* e = d ? readdir(d) : nullptr)
    if (int tid = atoi(e->d_name); tid > 0) off += getpriority(PRIO_PROCESS, id_t(tid)) != nice;
  if (d) closedir(d);
  return off;
}

// Exits with the count of threads the idle class, then the normal one, missed.
void idle_and_back_in_a_thread_walk() {
  park_threads_up_to_a_nine();
  set_priority_levels(PRIORITY_IDLE, THREAD_NORMAL);
  int missed = threads_not_at(19);
  app_process_priority = 0;
  apply_process_priority();
  _exit(std::min(missed + threads_not_at(0), 100));
}

// A priority class reaches every thread, whatever the digits of its id.
TEST(ProcessPriority, EveryThreadTakesTheClass) {
  rlimit r;
  if (geteuid() != 0 && (getrlimit(RLIMIT_NICE, &r) != 0 || (r.rlim_cur != RLIM_INFINITY && r.rlim_cur < 20)))
    GTEST_SKIP() << "the program keeps its priority for an inactive window here";
  EXPECT_EXIT(idle_and_back_in_a_thread_walk(), testing::ExitedWithCode(0), "");
}

}  // namespace
