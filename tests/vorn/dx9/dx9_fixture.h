// A headless game window and device for the backend's tests: SDL's offscreen
// driver, a hidden GL window as the game window, `init_d3d` on it, a scratch
// folder mounted as the virtual file system and used as the program folder,
// and the log of the test so far.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d_device.h"

// What the scene doubles saw and do.
struct SceneCalls {
  int beforeRender = 0, render = 0, splash = 0, afterResize = 0;
  float lastT = -1;
  void (*onRender)() = nullptr;        // draws the frame
  void (*onAfterResize)() = nullptr;   // runs inside resize_d3d
};
extern SceneCalls scene_calls;
extern int poll_calls;

// The scratch folder, with a trailing '/'.
const std::string& scratch_dir();
void write_text_file(const std::string& virtualPath, const std::string& text);
// Sets a file's modification time to now + seconds.
void set_file_age(const std::string& virtualPath, int seconds);
std::string read_binary_file(const std::string& nativePath);

void move_window(SDL_Window* w, int x, int y);
void resize_window(SDL_Window* w, int width, int height);

// render_d3d declines a frame while the GPU may still be busy with the one two
// frames back; a read-back of the last frame does not wait for that. Waits for
// the GPU to finish everything queued, then renders.
bool render_after_gpu_idle(float t = 0);

// Renders one frame with draw as the scene, presents it and reads the front
// buffer back: width x height pixels 0xAARRGGBB, row 0 at the top.
std::vector<uint32_t> render_and_read_back(void (*draw)(), int width, int height);

// The log lines written since the test began or the log was last cleared.
std::string test_log();
void clear_test_log();

class Dx9Test : public ::testing::Test {
 protected:
  static constexpr int W = 64, H = 48;
  void SetUp() override;
  void TearDown() override;

  SDL_Window* window = nullptr;
};
