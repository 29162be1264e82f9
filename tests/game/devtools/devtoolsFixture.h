// The developer tools on a headless device: the fonts beside the program,
// "devtools.cfg" in a write folder emptied per test, ImGui frames rendered and
// read back, with mouse, keys and text posted as window events.
#pragma once

#include <string>
#include <vector>

#include "dx9_fixture.h"
#include "imguiBackend.h"

class DevtoolsTest : public Dx9Test {
 protected:
  static constexpr int SW = 1024, SH = 640;
  std::vector<uint32_t> pixels;  // the last frame, SW x SH, row 0 at the top

  void SetUp() override;
  void TearDown() override;
  // One tools frame; `extra` runs inside it after the tools.
  void frame(void (*extra)() = nullptr);
  // One frame of `draw` alone whose text ImGui logs, up to the end of the
  // first top-level window it ends (ImGui stops logging there); returns that text.
  std::string logged_frame(void (*draw)());
  void click(ImVec2 at);
  void drag(ImVec2 from, ImVec2 to);
  void type(const char* text);
  void press(int key);  // a DevKey
  // The centre of the n-th button of the menu bar (0: "Console/Log").
  ImVec2 menu_button(int n);
  std::string config_file() const;
  bool config_written() const;
  void remove_config_file();
  void save_screenshot(const char* name);
};
