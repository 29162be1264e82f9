// Optional GPU-load probe over the AMD display library. Start-up never calls
// init_adl, so the figure is normally unavailable.
#pragma once

// True when the library is loaded and started (also when it already was).
bool init_adl();
// GPU activity of adapter 0 in percent; false, output untouched, when unavailable.
bool get_gpu_activity(int* percent);
void close_adl();
