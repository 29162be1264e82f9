// Script hooks of components: a component keeps its script object and each hook
// found on it, so the game logic calls a hook without a lookup by name.
#include <cstring>

#include "gen/gameobjWorldState.h"
#include "misc/qy_messages.h"
#include "squirrel/sqbind.h"
#include "worldScriptVm.h"

namespace {

template <class C>
struct Hook {
  ScriptSlot C::*slot;
  const char* name;
};

// In binding order.
constexpr Hook<EventListenerFields> kListenerHooks[] = {
    {&EventListenerFields::onCustom, "onCustom"},         {&EventListenerFields::onDeath, "onDeath"},
    {&EventListenerFields::onRemoving, "onRemoving"},     {&EventListenerFields::onAdding, "onAdding"},
    {&EventListenerFields::onSlowUpdate, "onSlowUpdate"}, {&EventListenerFields::onFastUpdate, "onFastUpdate"}};
constexpr Hook<SpellFields> kSpellHooks[] = {{&SpellFields::onPressed, "onPressed"},
                                             {&SpellFields::onReleased, "onReleased"},
                                             {&SpellFields::onUpdate, "onUpdate"},
                                             {&SpellFields::onIdle, "onIdle"},
                                             {&SpellFields::sameFunc, "isTheSame"}};
constexpr Hook<MissileFields> kMissileHooks[] = {{&MissileFields::onHitObject, "onHitObject"},
                                                 {&MissileFields::onHitSurface, "onHitSurface"},
                                                 {&MissileFields::onTrigger, "onTrigger"},
                                                 {&MissileFields::getHomingDir, "getHomingDir"}};
constexpr Hook<WeaponFields> kWeaponHooks[] = {{&WeaponFields::shoot, "shoot"}};

void release_in(SQVM* vm, ScriptSlot& v) {
  if (vm) sq_release(vm, &v);
  sq_resetobject(&v);
}

void lookup(SQVM* vm, SQObject& out, const char* name) {
  sq_pushstring(vm, name, -1);
  if (SQ_FAILED(sq_get(vm, -2))) return;  // the key is gone with the failure
  sq_getstackobj(vm, -1, &out);
  sq_addref(vm, &out);
  sq_poptop(vm);
}

// Instances always; tables only where the component takes them.
template <class C, size_t N>
void set_inst(C& c, const Hook<C> (&hooks)[N], sqbind::SqObject& obj, SQVM* vm, bool tables) {
  release_in(vm, c.inst);
  for (const Hook<C>& h : hooks) release_in(vm, c.*h.slot);
  if (obj.isNull()) return;
  if (!obj.isInstance() && !(tables && obj.isTable()))
    throw sqbind::SquirrelError(tables ? "expected an instance or table" : "expected an instance");
  static_cast<SQObject&>(c.inst) = obj.obj;
  sq_addref(vm, &c.inst);
  sq_pushobject(vm, obj.obj);
  for (const Hook<C>& h : hooks) lookup(vm, c.*h.slot, h.name);
  sq_poptop(vm);
}

}  // namespace

#define QY_HOOK_METHODS(C, hooks, tables)                                                     \
  void C##Fields::setInst(sqbind::SqObject& obj, SQVM* vm) { set_inst(*this, hooks, obj, vm, tables); } \
  sqbind::SqObject C##Fields::getInst(SQVM* vm) const { return sqbind::SqObject(inst, vm); } \
  void C##Fields::getFunc(SQVM* vm, SQObject& out, const char* name) const { lookup(vm, out, name); }
QY_HOOK_METHODS(EventListener, kListenerHooks, false)
QY_HOOK_METHODS(Spell, kSpellHooks, false)
QY_HOOK_METHODS(Missile, kMissileHooks, true)
QY_HOOK_METHODS(Weapon, kWeaponHooks, true)

void MissileEffectFields::setFunc(sqbind::SqObject& f, SQVM* vm) {
  release_in(vm, func);
  static_cast<SQObject&>(func) = f.obj;
  sq_addref(vm, &func);
}

sqbind::SqObject MissileEffectFields::getFunc(SQVM* vm) const { return sqbind::SqObject(func, vm); }

// Empty and missing texts compare equal: both read as "". The hook runs with
// this spell's instance as `this` and the other's as its one argument; a
// failing call (or no VM to run it in) counts as a match.
bool SpellFields::isTheSame(const SpellFields& other) const {
  if (manaCost != other.manaCost) return false;
  if (strcmp(title.ptr(), other.title.ptr()) || strcmp(iconName.ptr(), other.iconName.ptr()) ||
      strcmp(id.ptr(), other.id.ptr()))
    return false;
  if (sq_isnull(sameFunc)) return true;
  if (SQVM* vm = get_world_script_vm()) {
    SQInteger top = sq_gettop(vm);
    sq_pushobject(vm, sameFunc);
    sq_pushobject(vm, inst);
    sq_pushobject(vm, other.inst);
    bool ok = SQ_SUCCEEDED(sq_call(vm, 2, SQTrue, SQTrue));
    SQBool result = SQTrue;
    if (ok) sq_tobool(vm, -1, &result);
    sq_settop(vm, top);
    if (ok) return result != SQFalse;
  }
  set_error_message("ERROR in spell script");
  return true;
}
