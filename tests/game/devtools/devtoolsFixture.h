// The developer tools on a headless device: the fonts beside the program,
// "devtools.cfg" in a write folder emptied per test, ImGui frames rendered and
// read back, with mouse, keys and text posted as window events.
#pragma once

#include <string>

#include "dx9_fixture.h"
#include "postedImguiFrames.h"

class DevtoolsTest : public Dx9Test, protected PostedImguiFrames {
 protected:
  static constexpr int SW = 1024, SH = 640;

  void SetUp() override;
  void TearDown() override;
  // One tools frame; `extra` runs inside it after the tools.
  void frame(void (*extra)() = nullptr);
  // The centre of the n-th button of the menu bar (0: "Console/Log").
  ImVec2 menu_button(int n);
  std::string config_file() const;
  bool config_written() const;
  void remove_config_file();
  void save_screenshot(const char* name);

  void drawFrame() override;
  void endFrame() override;

 private:
  void (*extraDraw)() = nullptr;
};
