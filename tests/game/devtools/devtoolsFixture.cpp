/*
 * Brings the tools up afresh for each test and takes them down again. A test calls frame(), which
 * goes through PostedImguiFrames and back into drawFrame() and endFrame() here; the config helpers
 * look at the write folder directly on disk.
 */
#include "devtoolsFixture.h"

#include <physfs.h>

#include <cstring>
#include <filesystem>

#include "devTools.h"
#include "devtoolsConfig.h"
#include "devtoolsConsole.h"
#include "devtoolsDoubles.h"
#include "imageFiles.h"
#include "imguiBackend.h"

namespace {

const char* const menu_labels[] = {"Console/Log", "Dev. camera", "Play!", "Magic cheat", "Gatherer cheat", "Glow"};

std::string write_dir() { return scratch_dir() + "write/"; }

}  // namespace

void DevtoolsTest::SetUp() {
  Dx9Test::SetUp();
  sw = SW, sh = SH;
  std::filesystem::remove_all(write_dir());
  std::filesystem::create_directories(write_dir());
  ASSERT_NE(PHYSFS_setWriteDir(write_dir().c_str()), 0);
  // PhysicsFS writes to the write folder but reads through its search path, so the folder is set
  // as both; the 0 puts it ahead of other mounts.
  ASSERT_NE(PHYSFS_mount(write_dir().c_str(), nullptr, 0), 0);
  startImgui(window);
  dev_console = DevConsole{};
  devtools_doubles = {};
  bind_module_doubles();
  init_devtools();
  use_imgui_devtools = true;
}

void DevtoolsTest::TearDown() {
  // Goes first because a settings change still pending is written here, which needs the write
  // folder.
  close_devtools();
  get_devtools_config().clear();
  show_devtools_help = false;
  stopImgui();
  PHYSFS_unmount(write_dir().c_str());
  PHYSFS_setWriteDir(nullptr);
  Dx9Test::TearDown();
}

void DevtoolsTest::frame(void (*extra)()) {
  extraDraw = extra;
  PostedImguiFrames::frame();
  extraDraw = nullptr;
}

void DevtoolsTest::drawFrame() {
  imgui_devtools();
  if (extraDraw) extraDraw();
}

void DevtoolsTest::endFrame() { imgui_devtools_end_frame(); }

ImVec2 DevtoolsTest::menu_button(int n) {
  const ImGuiStyle& s = ImGui::GetStyle();
  float x = s.ItemSpacing.x > s.WindowPadding.x ? s.ItemSpacing.x : s.WindowPadding.x;
  // Adds up the buttons left of the n-th, so n must be 0 to 5. With padding 4, spacing 8, a start
  // of 8 and a first label 70 wide, button 0 is 78 wide and centred at 47.
  for (int i = 0; i < n; i++) x += ImGui::CalcTextSize(menu_labels[i]).x + 2 * s.FramePadding.x + s.ItemSpacing.x;
  float w = ImGui::CalcTextSize(menu_labels[n]).x + 2 * s.FramePadding.x;
  return ImVec2(x + w / 2, ImGui::GetFrameHeight() / 2);
}

std::string DevtoolsTest::config_file() const { return read_binary_file(write_dir() + "devtools.cfg"); }
bool DevtoolsTest::config_written() const { return std::filesystem::exists(write_dir() + "devtools.cfg"); }
void DevtoolsTest::remove_config_file() { std::filesystem::remove(write_dir() + "devtools.cfg"); }

void DevtoolsTest::save_screenshot(const char* name) {
  // Converts a copy, so the frame in pixels stays as read back.
  std::vector<uint8_t> rgba(pixels.size() * 4);
  memcpy(rgba.data(), pixels.data(), rgba.size());
  screenshot_to_rgba(rgba.data(), SW, SH, SW * 4);
  ASSERT_TRUE(PHYSFS_setWriteDir(TEST_OUTPUT_DIR));
  EXPECT_TRUE(write_png(name, SW, SH, 4, rgba.data(), SW * 4));
  PHYSFS_setWriteDir(write_dir().c_str());
}
