/*
 * Plots a series whose values come from a script closure that ImGui calls back through plot_value.
 * plot reads the script's arguments and keeps the closure and its first error in a PlotGetter on
 * its own stack. That object has to live only until draw returns, after which plot raises the
 * stored error.
 */
#include "imguiScriptPlot.h"

#include <cfloat>

#include "imguiScriptArgs.h"
#include "misc/qy_fatal.h"

namespace {

struct PlotGetter {
  sqbind::SqFunc<float> func;
  const char* error = nullptr;  // the first failure's text
};

float plot_value(void* data, int index) {
  auto* g = static_cast<PlotGetter*>(data);
  if (g->error) return 0;
  // While this is set, require_imgui_script_call refuses ImGui calls made by the getter. Both
  // catch blocks fall through to the reset, so a failed getter does not leave it set.
  imgui_plot_getter_running = true;
  float v = 0;
  try {
    v = g->func(index);
  } catch (const sqbind::SquirrelError& e) {
    g->error = e.msg;
  } catch (...) {
    g->error = "plot values getter failed";
  }
  imgui_plot_getter_running = false;
  return g->error ? 0 : v;
}

using PlotFn = void (*)(const char*, float (*)(void*, int), void*, int, int, const char*, float, float, ImVec2);

// label, getter, count, [offset], [overlay], [min], [max], [w], [h]
void plot(SQVM* vm, const char* label, PlotFn draw) {
  SQObjectType t = sq_gettype(vm, 3);
  if (t != OT_CLOSURE && t != OT_NATIVECLOSURE) sqbind::throw_type_error();
  PlotGetter getter;
  getter.func.set(vm, sqbind::SqObject(vm, 3));
  int count = sqbind::get<int>(vm, 4);
  int offset = optional_arg(vm, 4, 0);
  // Script argument n sits at stack index n + 1, so the overlay, argument 5, is read from 6; null
  // counts as absent.
  const char* overlay = script_arg_count(vm) >= 5 && sq_gettype(vm, 6) != OT_NULL ? sqbind::get<const char*>(vm, 6) : nullptr;
  float lo = optional_arg(vm, 6, FLT_MAX), hi = optional_arg(vm, 7, FLT_MAX);
  ImVec2 size(optional_arg(vm, 8, 0.0f), optional_arg(vm, 9, 0.0f));
  draw(label, plot_value, &getter, count, offset, overlay, lo, hi, size);
  if (getter.error) {
    debug("ImGui script error: %s: values getter failed (%s)", label, getter.error);
    throw sqbind::SquirrelError(getter.error);
  }
}

}  // namespace

void imgui_plot_lines(SQVM* vm, const char* label) { plot(vm, label, static_cast<PlotFn>(&ImGui::PlotLines)); }

void imgui_plot_histogram(SQVM* vm, const char* label) {
  plot(vm, label, static_cast<PlotFn>(&ImGui::PlotHistogram));
}
