// Where the picture a window shows lies in it. The picture is drawn at the
// back buffer's size; a window of another size (full screen on a desktop whose
// mode was not switched, a window the desktop sized otherwise) shows it scaled
// to fit whole, its aspect kept and centred, with black bars on the sides it
// leaves. Pointer positions in the window map to the picture's pixels and back
// through the same placement, so a click lands on what is drawn under it.
#pragma once

#include "winLayer.h"

struct ShownPicture {
  int pictureWd, pictureHt;  // as drawn
  WinRect shown;             // where it shows, in window pixels
};

// A picture of pictureWd x pictureHt in a window of windowWd x windowHt; a
// picture of no size fills the window.
ShownPicture fit_picture(int windowWd, int windowHt, int pictureWd, int pictureHt);
// The picture pixel under a window pixel; the bars map outside the picture.
void window_to_picture(const ShownPicture& p, int* x, int* y);
// The window pixel showing the middle of a picture pixel.
void picture_to_window(const ShownPicture& p, int* x, int* y);
