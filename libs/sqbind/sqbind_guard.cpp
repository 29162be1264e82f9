// The registry of guarded instances: one flat list, scanned on detach. Entries
// whose instance only the registry still holds are dropped whenever the list has
// doubled since the last sweep, so a script that reads many components without
// keeping them leaves it small.
#include "squirrel/sqbind_guard.h"

#include <mutex>

#include "cont/qy_dynArray.h"

namespace sqbind {

namespace {

struct Guarded {
  SQVM* vm;
  HSQOBJECT inst;
  const void* owner;
  DetachFunc detach;
};

std::mutex guard_mutex;
DynArray<Guarded> guarded;
int sweep_at = 64;

void sweep_unshared() {
  for (int i = guarded.num - 1; i >= 0; i--) {
    Guarded& g = guarded[i];
    if (sq_getrefcount(g.vm, &g.inst) > 1) continue;
    sq_release(g.vm, &g.inst);
    guarded.eraseFast(i, 1);
  }
  sweep_at = guarded.num * 2 > 64 ? guarded.num * 2 : 64;
}

}  // namespace

namespace {
SQInteger detached_release(SQUserPointer, SQInteger) { return 0; }
}  // namespace

void clear_instance_up(SQVM* vm, SQInteger idx) {
  sq_setinstanceup(vm, idx, nullptr);
  sq_setreleasehook(vm, idx, &detached_release);
}

bool is_detached(SQVM* vm, SQInteger idx) {
  return sq_gettype(vm, idx) == OT_INSTANCE && sq_getreleasehook(vm, idx) == &detached_release;
}

void guard_instance(SQVM* vm, SQInteger idx, const void* owner, DetachFunc detach) {
  if (sq_gettype(vm, idx) != OT_INSTANCE) return;
  Guarded g{vm, {}, owner, detach};
  sq_resetobject(&g.inst);
  sq_getstackobj(vm, idx, &g.inst);
  sq_addref(vm, &g.inst);
  std::lock_guard<std::mutex> lock(guard_mutex);
  guarded.push(g);
  if (guarded.num >= sweep_at) sweep_unshared();
}

void detach_instances(const void* owner) {
  std::lock_guard<std::mutex> lock(guard_mutex);
  for (int i = guarded.num - 1; i >= 0; i--) {
    Guarded g = guarded[i];
    if (g.owner != owner) continue;
    guarded.eraseFast(i, 1);
    sq_pushobject(g.vm, g.inst);
    g.detach(g.vm, -1);
    sq_poptop(g.vm);
    sq_release(g.vm, &g.inst);
  }
}

void forget_instances(SQVM* vm) {
  std::lock_guard<std::mutex> lock(guard_mutex);
  for (int i = guarded.num - 1; i >= 0; i--) {
    if (guarded[i].vm != vm) continue;
    sq_release(vm, &guarded[i].inst);
    guarded.eraseFast(i, 1);
  }
}

int guarded_instance_count() {
  std::lock_guard<std::mutex> lock(guard_mutex);
  return guarded.num;
}

}  // namespace sqbind
