// World-space debug drawing for scripts. Scripts may draw only inside a debug
// drawing pass; elsewhere the writer is idle, so a call is a script error.
#include "debugVis.h"
#include "scriptApiParts.h"
#include "squirrel/sqbind.h"

using sqbind::get;

namespace {

void require_pass() {
  if (!debug_vis_pass_open()) {
    debug("draw_debug_vis_*: called outside a debug drawing pass");
    throw sqbind::SquirrelError("debug drawing outside its pass");
  }
}

// p1, p2, colour, [colour2 = colour]
SQInteger draw_line(SQVM* vm) {
  __m128 a = get<__m128>(vm, 2), b = get<__m128>(vm, 3);
  D3dColor ca = get<D3dColor>(vm, 4);
  D3dColor cb = sq_gettop(vm) >= 5 ? get<D3dColor>(vm, 5) : ca;
  require_pass();
  draw_debug_vis_line(a, b, ca, cb);
  return 0;
}

// centre, radius, colour, [segments = 8]
SQInteger draw_sphere(SQVM* vm) {
  __m128 c = get<__m128>(vm, 2);
  float r = get<float>(vm, 3);
  D3dColor color = get<D3dColor>(vm, 4);
  int segments = sq_gettop(vm) >= 5 ? get<int>(vm, 5) : 8;
  require_pass();
  draw_debug_vis_sphere(c, r, color, segments);
  return 0;
}

void draw_cross_point(__m128 p, float size, D3dColor color) {
  require_pass();
  draw_debug_vis_cross_point(p, size, color);
}

void draw_cube(__m128 p, float size, D3dColor color) {
  require_pass();
  draw_debug_vis_cube(p, size, color);
}

// A native reading its own stack: the binding's getters throw, which the VM
// reports as a script error.
void bind_raw(SQVM* vm, SQFUNCTION f, const char* name) {
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  sq_newclosure(vm, f, 0);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
}

}  // namespace

void bind_script_debug_draw(SQVM* vm) {
  bind_raw(vm, &draw_line, "draw_debug_vis_line");
  bind_raw(vm, &draw_sphere, "draw_debug_vis_sphere");
  sqbind::bindFunction(vm, &draw_cross_point, "draw_debug_vis_cross_point");
  sqbind::bindFunction(vm, &draw_cube, "draw_debug_vis_cube");
}
