/*
 * Turns a refused ImGui call into a logged reason plus a script exception, and reads colour
 * arguments into ImGui's float form.
 */
#include "imguiScriptArgs.h"

#include <cstdarg>
#include <cstdio>

#include "misc/qy_color.h"
#include "misc/qy_fatal.h"

bool imgui_plot_getter_running = false;

void script_imgui_error(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The formatted reason goes only to the log, cut to 255 characters; the exception carries a
  // fixed text.
  debug("ImGui script error: %s", text);
  throw sqbind::SquirrelError("ImGui script error");
}

void require_imgui_script_call() {
  if (!imgui_frame_open()) script_imgui_error("ImGui call outside an ImGui frame");
  if (imgui_plot_getter_running) script_imgui_error("ImGui call inside a plot's values getter");
}

ImguiColor sqbind::Conv<ImguiColor>::get(SQVM* vm, int idx) {
  __m128 c = sq_gettype(vm, idx) == OT_INTEGER ? color_to_vec4(get_color(vm, idx)) : vec4_from_value(vm, idx);
  alignas(16) float f[4];
  _mm_store_ps(f, c);
  return {ImVec4(f[0], f[1], f[2], f[3])};
}
