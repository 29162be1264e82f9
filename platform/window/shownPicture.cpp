#include "shownPicture.h"

#include <cmath>
#include <cstdint>

ShownPicture fit_picture(int windowWd, int windowHt, int pictureWd, int pictureHt) {
  if (pictureWd <= 0 || pictureHt <= 0) return {windowWd, windowHt, {0, 0, windowWd, windowHt}};
  int64_t w = windowWd, h = windowHt, pw = pictureWd, ph = pictureHt;
  int64_t wd = w, ht = h;
  if (w * ph <= h * pw)
    ht = (ph * w + pw / 2) / pw;  // as wide as the window: bars above and below
  else
    wd = (pw * h + ph / 2) / ph;  // as high as the window: bars left and right
  int left = int((w - wd) / 2), top = int((h - ht) / 2);
  return {pictureWd, pictureHt, {left, top, left + int(wd), top + int(ht)}};
}

namespace {
// Pixel middles map onto each other: identical sizes map every pixel to itself.
int rescale(int v, int from, int fromSize, int to, int toSize) {
  if (fromSize <= 0) return v;
  return to + int(std::floor((double(v - from) + 0.5) * toSize / fromSize));
}
}  // namespace

void window_to_picture(const ShownPicture& p, int* x, int* y) {
  *x = rescale(*x, p.shown.left, p.shown.right - p.shown.left, 0, p.pictureWd);
  *y = rescale(*y, p.shown.top, p.shown.bottom - p.shown.top, 0, p.pictureHt);
}

void picture_to_window(const ShownPicture& p, int* x, int* y) {
  *x = rescale(*x, 0, p.pictureWd, p.shown.left, p.shown.right - p.shown.left);
  *y = rescale(*y, 0, p.pictureHt, p.shown.top, p.shown.bottom - p.shown.top);
}
