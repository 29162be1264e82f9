// The natives every generator run declares besides the class API: the
// viewer's height offset and the run's random draws (one step of its 64-bit
// xorshift state per call, whichever native it is).
#pragma once

struct ZellVM;

void set_viewer_y_offset(float offset);
float frnd(ZellVM* vm);
// Between a and b, both included, in either order.
int rndi(ZellVM* vm, int a, int b);
float rndf(ZellVM* vm, float a, float b);
