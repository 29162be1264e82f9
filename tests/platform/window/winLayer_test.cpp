#include "winLayer.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int64_t ignore_messages(HWND, unsigned, uint64_t, int64_t) { return 0; }

// An 800 x 500 window showing a 640 x 360 picture: 1.25 window pixels a
// picture pixel, below a bar of 25 rows.
class ShownLarger : public ::testing::Test {
 protected:
  HWND window = nullptr;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(win_register_class("ShownPictureTest", ignore_messages));
    window = win_create_window("shown", 0, 0, 800, 500, false, false);
    ASSERT_NE(window, nullptr);
    win_set_picture_size(window, 640, 360);
    drain();
  }
  void TearDown() override {
    win_set_picture_size(window, 0, 0);
    SDL_DestroyWindow(window);
    drain();
  }

  void drain() {
    WinMsg m;
    while (win_peek_message(&m)) {
    }
  }
  // The position of the first message of that kind, or false.
  bool position_of(unsigned message, int* x, int* y) {
    WinMsg m;
    bool found = false;
    while (win_peek_message(&m))
      if (m.message == message && !found) {
        *x = get_x_lparam(m.lParam), *y = get_y_lparam(m.lParam);
        found = true;
      }
    return found;
  }
};

TEST_F(ShownLarger, PointerMessagesCarryPicturePixels) {
  const struct {
    Uint32 type;
    unsigned message;
  } kinds[] = {{SDL_MOUSEMOTION, WM_MOUSEMOVE}, {SDL_MOUSEBUTTONDOWN, WM_LBUTTONDOWN}, {SDL_MOUSEWHEEL, WM_MOUSEWHEEL}};
  const struct {
    int windowX, windowY, pictureX, pictureY;
  } points[] = {{400, 250, 320, 180}, {799, 474, 639, 359}, {0, 10, 0, -12}};
  for (const auto& k : kinds)
    for (const auto& p : points) {
      SCOPED_TRACE(testing::Message() << "message " << k.message << " at " << p.windowX << "," << p.windowY);
      SDL_Event e{};
      e.type = k.type;
      if (k.type == SDL_MOUSEMOTION) e.motion.x = p.windowX, e.motion.y = p.windowY, e.motion.xrel = 7;
      if (k.type == SDL_MOUSEBUTTONDOWN)
        e.button.button = SDL_BUTTON_LEFT, e.button.x = p.windowX, e.button.y = p.windowY;
      if (k.type == SDL_MOUSEWHEEL) e.wheel.preciseY = 1, e.wheel.mouseX = p.windowX, e.wheel.mouseY = p.windowY;
      SDL_PushEvent(&e);
      int x = 0, y = 0;
      ASSERT_TRUE(position_of(k.message, &x, &y));
      EXPECT_EQ(x, p.pictureX);
      EXPECT_EQ(y, p.pictureY);
    }
}

// Raw motion is the mouse's own, whatever size the picture is shown at.
TEST_F(ShownLarger, RawMotionStaysUnscaled) {
  win_register_raw_mouse();
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 400, e.motion.y = 250, e.motion.xrel = 7, e.motion.yrel = -3;
  SDL_PushEvent(&e);
  WinMsg m;
  int dx = 0, dy = 0;
  while (win_peek_message(&m))
    if (m.message == WM_INPUT) win_get_raw_motion(m, &dx, &dy);
  EXPECT_EQ(dx, 7);
  EXPECT_EQ(dy, -3);
}

// The cursor placed on a picture pixel lies on the window pixel showing it,
// and reads back as that picture pixel.
TEST_F(ShownLarger, ThePlacedCursorIsWhereThePictureShowsIt) {
  win_set_cursor_client_pos(window, 320, 180);
  drain();
  int wx = 0, wy = 0;
  SDL_GetMouseState(&wx, &wy);
  EXPECT_EQ(wx, 400);
  EXPECT_EQ(wy, 250);
  int x = 0, y = 0;
  win_get_cursor_client_pos(window, &x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 180);
}

}  // namespace
