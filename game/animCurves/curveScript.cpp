// Curves in scripts: the "ScalarCurve" class, smooth curves from points and the
// root functions. Scripts never own a curve; the instances' release hook does nothing.
#include "animCurves/scalarCurve.h"
#include "squirrel/sqbind.h"

using sqbind::SqObject;
using sqbind::SquirrelError;

namespace {

struct Knot {
  float x, y, slope;
};

Knot knot_at(const SqObject& points, int i) {
  return {points.getSlot<float>(3 * i), points.getSlot<float>(3 * i + 1), points.getSlot<float>(3 * i + 2)};
}

// The Hermite segment from k0 to k1 in the power basis over t in [0, 1].
ScalarCurve::Segment hermite(const Knot& k0, const Knot& k1) {
  float h = k1.x - k0.x, delta = k1.y - k0.y;
  float c = k0.slope * h;
  return {k0.x, c + k1.slope * h - 2 * delta, 3 * delta - 2 * c - k1.slope * h, c, k0.y, 0x101};
}

// Native errors reach the script with their own text.
template <class F>
SQInteger guarded(SQVM* vm, F&& body) {
  try {
    return body();
  } catch (const SquirrelError& e) {
    return sq_throwerror(vm, e.msg);
  }
}

SQInteger create_smooth_curve_native(SQVM* vm) {
  return guarded(vm, [vm] {
    const char* file = sqbind::get<const char*>(vm, 2);
    const char* name = sqbind::get<const char*>(vm, 3);
    sqbind::push(vm, create_smooth_curve(file, name, SqObject(vm, 4)));
    return SQInteger(1);
  });
}

void bind_root_native(SQVM* vm, SQFUNCTION f, const char* name) {
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  sq_newclosure(vm, f, 0);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
}

}  // namespace

ScalarCurve* create_smooth_curve(const char* fileName, const char* curveName, SqObject points) {
  if (!sq_isarray(points.obj) || points.size() % 3 != 0 || points.size() < 6)
    throw SquirrelError("create_smooth_curve: points must be an array of at least two (x, y, slope) triples");
  int n = points.size() / 3;
  // Read every knot before the curve changes, so a bad element leaves it as it was.
  DynArray<Knot> knots;
  for (int i = 0; i < n; i++) knots.push(knot_at(points, i));
  ScalarCurve* curve = get_scalar_curve(fileName, curveName);
  curve->segments.resize(n);
  for (int i = 0; i + 1 < n; i++) curve->segments[i] = hermite(knots[i], knots[i + 1]);
  curve->segments[n - 1].x0 = knots[n - 1].x;
  curve->segments[n - 1].d = knots[n - 1].y;
  return curve;
}

SQInteger ScalarCurve::_cloned(SQVM* vm) {
  return guarded(vm, [vm] {
    ScalarCurve* source = sqbind::getInstStrict<ScalarCurve>(vm, 2);
    sqbind::initInst(source, vm);
    return SQInteger(0);
  });
}

void ScalarCurve::bind(SQVM* vm) {
  sqbind::ClassBinder<ScalarCurve>(vm, "ScalarCurve", nullptr)
      .sqfunc(&ScalarCurve::_cloned, "_cloned")
      .method(&ScalarCurve::eval, "eval")
      .method(&ScalarCurve::start, "start")
      .method(&ScalarCurve::end, "end")
      .method(&ScalarCurve::length, "length")
      .method(&ScalarCurve::getName, "getName")
      .method(&ScalarCurve::getFileName, "getFileName");
  bind_root_native(vm, &create_smooth_curve_native, "create_smooth_curve");
  sqbind::bindFunction(vm, &get_scalar_curve, "get_scalar_curve");
  sqbind::bindFunction(vm, &save_curve_file, "save_curve_file");
  sqbind::bindConstant(vm, "OOB_DEFAULT", OOB_DEFAULT);
  sqbind::bindConstant(vm, "OOB_CONST", OOB_CONST);
  sqbind::bindConstant(vm, "OOB_REPEAT", OOB_REPEAT);
}
