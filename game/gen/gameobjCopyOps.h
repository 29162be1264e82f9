// What copying and destroying one field does, by the copy kind the component
// table gives it. A component's copy constructor copies every field by value
// (strings and lists deep through their own copy), then "acquires" each field
// below; its destructor "releases" them.
//
//   VALUE        nothing to do
//   DEEP         String, DynArray, StaticArray: their own copy duplicates them
//   SHARED       a record counted in itself: one more reference per copy
//   SCRIPT       a script value: one more reference in the world-script VM
//   DEEPCOPY     a script table: one more reference, then replaced by the
//                world script's "deepcopy" of it (shared when that fails)
//   PROXY        a broad-phase proxy id, counted in the high half of the second
//                word of its node's CollProxyData; the last holder removes it
//   RIGID_MODEL  a point-cloud model of the rigid-model registry, counted in the model
//   SPLINE_MODEL a point-cloud model of the spline-model registry
//
// Script references are taken and given back in the world-script VM as it is at
// the moment of the copy or destruction. Without an open VM nothing is counted:
// the VM's closing dropped every value it held, so a slot is then only reset.
#pragma once

#include "ballCollider.h"
#include "broadPhase.h"
#include "gen/baseBehavior.h"
#include "gen/gameobjFieldTypes.h"
#include "gen/ikAction.h"

inline void share_ref(DebugStuffData* d) {
  if (d) d->refCount++;
}
inline void drop_ref(DebugStuffData*& d) {
  if (d && --d->refCount == 0) delete d;
  d = nullptr;
}
inline void share_ref(SoundProxy* p) {
  if (p) p->refCount++;
}
inline void drop_ref(SoundProxy*& p) {
  if (p && --p->refCount == 0) delete p;
  p = nullptr;
}

inline void share_ref(BaseBehavior* root) {
  if (root) root->addRef();
}
inline void drop_ref(BaseBehavior*& root) {
  BaseBehavior::release(root);
  root = nullptr;
}
inline void share_ref(IKAction* action) {
  if (action) action->addRef();
}
inline void drop_ref(IKAction*& action) {
  IKAction::release(action);
  action = nullptr;
}
inline void share_ref(BallCollider* collider) {
  if (collider) collider->refCount++;
}
inline void drop_ref(BallCollider*& collider) {
  if (collider) collider->delRef();
  collider = nullptr;
}
inline void proxy_add_ref(int proxy) {
  if (proxy != -1) broad_phase.getProxyData(proxy)->refCount++;
}
inline void proxy_release(int& proxy) {
  if (proxy == -1) return;
  if (broad_phase.getProxyData(proxy)->refCount-- == 1) broad_phase.removeProxy(proxy);
  proxy = -1;
}

// Component script values (scriptSlots.cpp).
void script_add_ref(ScriptSlot& v);
void script_release(ScriptSlot& v);
// One more reference on the shared table, then this copy's own "deepcopy" of it.
void script_deepcopy(ScriptSlot& v);
// A new Behavior's data: a table with empty "timers" and "countdowns" tables.
ScriptSlot new_behavior_data();
// A reference of the renderer's rigid or spline registry (modelMethods.cpp).
void rigid_model_add_ref(PCloudModel* model);
void spline_model_add_ref(PCloudModel* model);
void rigid_model_release(PCloudModel*& model);
void spline_model_release(PCloudModel*& model);

#define QY_ACQUIRE_VALUE(f)
#define QY_ACQUIRE_DEEP(f)
#define QY_ACQUIRE_SHARED(f) share_ref(f);
#define QY_ACQUIRE_SCRIPT(f) script_add_ref(f);
#define QY_ACQUIRE_DEEPCOPY(f) script_deepcopy(f);
#define QY_ACQUIRE_PROXY(f) proxy_add_ref(f);
#define QY_ACQUIRE_RIGID_MODEL(f) rigid_model_add_ref(f);
#define QY_ACQUIRE_SPLINE_MODEL(f) spline_model_add_ref(f);

#define QY_RELEASE_VALUE(f)
#define QY_RELEASE_DEEP(f)
#define QY_RELEASE_SHARED(f) drop_ref(f);
#define QY_RELEASE_SCRIPT(f) script_release(f);
#define QY_RELEASE_DEEPCOPY(f) script_release(f);
#define QY_RELEASE_PROXY(f) proxy_release(f);
#define QY_RELEASE_RIGID_MODEL(f) rigid_model_release(f);
#define QY_RELEASE_SPLINE_MODEL(f) spline_model_release(f);

// Plain components (every field VALUE) are copied as raw bytes and have no destructor.
#define QY_IS_VALUE_VALUE true
#define QY_IS_VALUE_DEEP false
#define QY_IS_VALUE_SHARED false
#define QY_IS_VALUE_SCRIPT false
#define QY_IS_VALUE_DEEPCOPY false
#define QY_IS_VALUE_PROXY false
#define QY_IS_VALUE_RIGID_MODEL false
#define QY_IS_VALUE_SPLINE_MODEL false

// Copies that touch nothing outside the field itself (a proxy's count lives in
// its own node), so components made only of such fields copy on any thread.
#define QY_IS_LOCAL_VALUE true
#define QY_IS_LOCAL_DEEP true
#define QY_IS_LOCAL_SHARED false
#define QY_IS_LOCAL_SCRIPT false
#define QY_IS_LOCAL_DEEPCOPY false
#define QY_IS_LOCAL_PROXY true
#define QY_IS_LOCAL_RIGID_MODEL false
#define QY_IS_LOCAL_SPLINE_MODEL false
