// The headless device of the 2D benchmarks: a scratch program folder with the
// sample data's font image and shader, a hidden 1280 x 720 window, the device,
// the common writer and the font; opened once, closed at exit. SDL's headers
// stay in this file's translation unit.
#pragma once

void open_bench_device();
