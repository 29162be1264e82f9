#include "shownPicture.h"

#include <gtest/gtest.h>

namespace {

struct Fit {
  int windowWd, windowHt, pictureWd, pictureHt;
  WinRect shown;
};

// Full screen on a 1600 x 1000 desktop and a few other windows: drawn smaller
// and larger than shown, wider and narrower than the window.
const Fit fits[] = {
    {1600, 1000, 1280, 720, {0, 50, 1600, 950}},     // shown larger, bars above and below
    {1600, 1000, 640, 360, {0, 50, 1600, 950}},      // 2.5 times larger
    {1600, 1000, 1920, 1080, {0, 50, 1600, 950}},    // shown smaller
    {1600, 1000, 1280, 1024, {175, 0, 1425, 1000}},  // shown smaller, bars left and right
    {1600, 1000, 800, 1000, {400, 0, 1200, 1000}},   // as high as the window
    {800, 600, 1280, 720, {0, 75, 800, 525}},
    {1000, 1000, 1920, 1080, {0, 218, 1000, 781}},   // 562.5 rows round to 563
    {1280, 720, 1280, 720, {0, 0, 1280, 720}},       // the window's own size
    {1600, 1000, 0, 0, {0, 0, 1600, 1000}},          // no picture
};

void expect_rect(const WinRect& got, const WinRect& want) {
  EXPECT_EQ(got.left, want.left);
  EXPECT_EQ(got.top, want.top);
  EXPECT_EQ(got.right, want.right);
  EXPECT_EQ(got.bottom, want.bottom);
}

TEST(ShownPicture, FitsWholeWithItsAspectKeptAndCentred) {
  for (const Fit& f : fits) {
    SCOPED_TRACE(testing::Message() << f.pictureWd << "x" << f.pictureHt << " in " << f.windowWd << "x" << f.windowHt);
    expect_rect(fit_picture(f.windowWd, f.windowHt, f.pictureWd, f.pictureHt).shown, f.shown);
  }
}

struct Point {
  int pictureWd, pictureHt;
  int windowX, windowY;    // in a 1600 x 1000 window
  int pictureX, pictureY;  // the pixel under it
};

TEST(ShownPicture, WindowPixelsMapToThePicturePixelDrawnThere) {
  const Point points[] = {
      {1280, 720, 0, 50, 0, 0},           // the picture's first pixel
      {1280, 720, 1599, 949, 1279, 719},  // its last
      {1280, 720, 800, 500, 640, 360},    // the middle
      {1280, 720, 599, 339, 479, 231},    // "Load game" of the main menu
      {1280, 720, 800, 49, 640, -1},      // the bar above: outside the picture
      {1280, 720, 800, 950, 640, 720},    // and the one below
      {640, 360, 1599, 949, 639, 359},
      {640, 360, 1, 51, 0, 0},  // 2.5 window pixels a picture pixel
      {640, 360, 4, 54, 1, 1},
      {640, 360, 5, 55, 2, 2},
      {1280, 1024, 175, 0, 0, 0},
      {1280, 1024, 174, 500, -1, 512},  // the bar on the left
      {1280, 1024, 1424, 999, 1279, 1023},
      {1600, 1000, 123, 456, 123, 456},  // the window's own size maps to itself
  };
  for (const Point& p : points) {
    SCOPED_TRACE(testing::Message() << p.pictureWd << "x" << p.pictureHt << " at " << p.windowX << "," << p.windowY);
    int x = p.windowX, y = p.windowY;
    window_to_picture(fit_picture(1600, 1000, p.pictureWd, p.pictureHt), &x, &y);
    EXPECT_EQ(x, p.pictureX);
    EXPECT_EQ(y, p.pictureY);
  }
}

// A pointer the program places (the button-up's return, `setMousePos`) reads
// back as the pixel it was placed on wherever the picture is shown larger; a
// picture shown smaller puts several of its pixels under one of the window's,
// and each window pixel reads back as itself.
TEST(ShownPicture, PlacedPointersReadBackWhereTheyWerePlaced) {
  for (const Fit& f : fits) {
    SCOPED_TRACE(testing::Message() << f.pictureWd << "x" << f.pictureHt << " in " << f.windowWd << "x" << f.windowHt);
    ShownPicture p = fit_picture(f.windowWd, f.windowHt, f.pictureWd, f.pictureHt);
    bool larger = p.shown.right - p.shown.left >= p.pictureWd;
    int wd = larger ? p.pictureWd : p.shown.right - p.shown.left;
    int ht = larger ? p.pictureHt : p.shown.bottom - p.shown.top;
    int left = larger ? 0 : p.shown.left, top = larger ? 0 : p.shown.top;
    for (int i = 0; i < wd; i++) {
      int x = left + i, y = top + i * ht / wd;
      int mx = x, my = y;
      if (larger) {
        picture_to_window(p, &mx, &my);
        window_to_picture(p, &mx, &my);
      } else {
        window_to_picture(p, &mx, &my);
        picture_to_window(p, &mx, &my);
      }
      ASSERT_EQ(mx, x) << "at " << x << "," << y;
      ASSERT_EQ(my, y) << "at " << x << "," << y;
    }
  }
}

}  // namespace
