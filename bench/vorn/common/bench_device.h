// The headless device of the 2D benchmarks: a scratch program folder with the
// sample data's bitmap and distance-field fonts and their shaders, a hidden
// 1280 x 720 window, the device, the common writer and the bitmap font; opened
// once, closed at exit. SDL's headers stay in this file's translation unit.
#pragma once

void open_bench_device();
