// The packaged ImGui library was built with the C library's assert, whose
// failure path is __assert_fail: the program's own definition takes its place
// (and that of any other library's assert), so a broken ImGui invariant is a
// fatal error with the engine's report instead of an abort.
#include "imguiConfig.h"
#include "misc/qy_fatal.h"

void imgui_assert_failed(const char* expr, const char* file, int line) {
  fatal("%s(%d): failed ASSERT(%s)", file, line, expr);
}

extern "C" [[noreturn]] void __assert_fail(const char* expr, const char* file, unsigned int line, const char*) noexcept {
  imgui_assert_failed(expr, file, int(line));
}
