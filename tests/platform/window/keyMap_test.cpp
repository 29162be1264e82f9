#include <SDL2/SDL.h>
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include "winLayer.h"

namespace {

TEST(KeyMap, ScancodesMapToVirtualKeysAndScanCodes) {
  const struct {
    int sdl, vk, scan;
  } cases[] = {
      {SDL_SCANCODE_A, 'A', 0x1E},        {SDL_SCANCODE_Z, 'Z', 0x2C},         {SDL_SCANCODE_0, '0', 0x0B},
      {SDL_SCANCODE_1, '1', 0x02},        {SDL_SCANCODE_RETURN, 0x0D, 0x1C},   {SDL_SCANCODE_KP_ENTER, 0x0D, 0x11C},
      {SDL_SCANCODE_LCTRL, 0x11, 0x1D},   {SDL_SCANCODE_RCTRL, 0x11, 0x11D},   {SDL_SCANCODE_RSHIFT, 0x10, 0x36},
      {SDL_SCANCODE_UP, 0x26, 0x148},     {SDL_SCANCODE_F12, 0x7B, 0x58},      {SDL_SCANCODE_KP_0, 0x60, 0x52},
      {SDL_SCANCODE_GRAVE, 0xC0, 0x29},   {SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28},
  };
  for (const auto& c : cases) {
    int vk = -1, scan = -1;
    ASSERT_TRUE(sdl_scancode_to_vk(c.sdl, &vk, &scan)) << c.sdl;
    EXPECT_EQ(vk, c.vk) << c.sdl;
    EXPECT_EQ(scan, c.scan) << c.sdl;
  }
  int vk, scan;
  EXPECT_FALSE(sdl_scancode_to_vk(SDL_SCANCODE_AC_BACK, &vk, &scan));
}

TEST(KeyMap, EveryLetterAndDigitIsItsOwnCode) {
  for (int i = 0; i < 26; i++) {
    int vk, scan;
    ASSERT_TRUE(sdl_scancode_to_vk(SDL_SCANCODE_A + i, &vk, &scan));
    EXPECT_EQ(vk, 'A' + i);
  }
  for (int i = 0; i < 10; i++) {
    int vk, scan;
    ASSERT_TRUE(sdl_scancode_to_vk(SDL_SCANCODE_1 + i, &vk, &scan));
    EXPECT_EQ(vk, i == 9 ? '0' : '1' + i);
  }
}

TEST(WinLayer, ParameterPacking) {
  int64_t l = make_lparam(-5, 300);
  EXPECT_EQ(get_x_lparam(l), -5);
  EXPECT_EQ(get_y_lparam(l), 300);
  EXPECT_EQ(loword(0x12345678), 0x5678);
  EXPECT_EQ(hiword(0x12345678), 0x1234);
}

int64_t ignore_key_messages(HWND, unsigned, uint64_t, int64_t) { return 0; }

// A maximised window without a size of its own covers the work area, also
// where no window manager maximises it: the offscreen driver's desktop is
// smaller than the layer's default size, and a frame hanging over its edge
// is cut off in every capture of the screen.
TEST(WinLayer, AMaximisedWindowWithoutASizeCoversTheWorkArea) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_TRUE(win_register_class("maximised test", ignore_key_messages));
  WinRect area = win_get_work_area();
  ASSERT_GT(area.right - area.left, 0);
  HWND w = win_create_window("maximised test", 0, 0, 0, 0, false, true);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  WinRect r = win_get_window_rect(w), c = win_get_client_rect(w);
  EXPECT_EQ(r.left, area.left);
  EXPECT_EQ(r.top, area.top);
  EXPECT_EQ(c.right, area.right - area.left);
  EXPECT_EQ(c.bottom, area.bottom - area.top);
  SDL_DestroyWindow(w);
}

// Whether the pointer is over the window follows the pointer's events that
// reach it, whatever SDL's own mouse focus says (the offscreen driver has no
// pointer to give one).
TEST(WinLayer, ThePointerIsOverTheWindowAfterItsEventsInsideIt) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_TRUE(win_register_class("pointer test", ignore_key_messages));
  HWND w = win_create_window("pointer test", 0, 0, 320, 200, false, false);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  auto motion = [&](int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(w);
    e.motion.x = x, e.motion.y = y;
    return e;
  };
  auto button = [&](int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(w);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x, e.button.y = y;
    return e;
  };
  auto window = [&](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(w);
    e.window.event = what;
    return e;
  };
  struct Case {
    const char* what;
    SDL_Event event;
    bool over;
  } cases[] = {
      {"a move inside", motion(160, 100), true},
      {"a move past the right edge", motion(320, 100), false},
      {"a press inside", button(0, 0), true},
      {"the pointer left", window(SDL_WINDOWEVENT_LEAVE), false},
      {"the pointer entered", window(SDL_WINDOWEVENT_ENTER), true},
      {"a move above the top", motion(10, -1), false},
  };
  for (Case& c : cases) {
    SDL_PushEvent(&c.event);
    WinMsg m;
    while (win_peek_message(&m)) {
    }
    EXPECT_EQ(win_cursor_over_window(w), c.over) << c.what;
  }
  SDL_DestroyWindow(w);
}

}  // namespace
