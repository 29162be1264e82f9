#include "gameobjScript/gameobjClasses.h"

#include <typeinfo>

#include "behavior/behaviorNodes.h"
#include "behavior/behaviorScript.h"
#include "gen/gameobjScript.h"
#include "ik/ikScript.h"
#include "squirrel/sqbind.h"
#include "squirrel/sqbind_guard.h"

namespace {

using sqbind::ClassBinder;

// Fields of a type that scripts cannot read (strings) or write stay native.
template <class T, class C, class M>
void bind_getter(ClassBinder<C>& b, M m, const char* name) {
  if constexpr (requires(SQVM* vm, T v) { sqbind::Conv<T>::push(vm, v); }) b.method(m, name);
}

template <class T, class C, class M>
void bind_setter(ClassBinder<C>& b, M m, const char* name) {
  if constexpr (requires(SQVM* vm) { sqbind::Conv<T>::get(vm, 1); }) b.method(m, name);
}

// The methods a component offers beyond its field accessors: those that build
// trees and rigs and place colliders.
template <class C>
void bind_methods(ClassBinder<C>&) {}

void bind_methods(ClassBinder<Behavior>& b) {
  b.method(&Behavior::setBehavior, "setBehavior").method(&Behavior::getData, "getData");
}

void bind_methods(ClassBinder<IKSolver>& b) {
  b.method(&IKSolver::addParticle, "addParticle")
      .method(&IKSolver::addParticlePos, "addParticlePos")
      .method(&IKSolver::getParticlePos, "getParticlePos")
      .method(&IKSolver::setParticlePos, "setParticlePos")
      .method(&IKSolver::getParticleVel, "getParticleVel")
      .method(&IKSolver::setParticleVel, "setParticleVel")
      .method(&IKSolver::setAction, "setAction");
}

void bind_methods(ClassBinder<SingleBallCollider>& b) {
  b.method(&SingleBallCollider::getCenter, "getCenter")
      .method(&SingleBallCollider::getRadius, "getRadius")
      .method(&SingleBallCollider::setBall, "setBall");
}

void bind_methods(ClassBinder<PhysBody>& b) {
  b.method(&PhysBody::setMass, "setMass").method(&PhysBody::addExcluded, "addExcluded");
}

void bind_methods(ClassBinder<Transform>& b) {
  b.method(&Transform::toWorldPos, "toWorldPos")
      .method(&Transform::toWorldDir, "toWorldDir")
      .method(&Transform::toLocalPos, "toLocalPos")
      .method(&Transform::toLocalDir, "toLocalDir");
}

#define QY_ACC_NONE(T, A)
#define QY_ACC_REF(T, A)
#define QY_ACC_GET(T, A) bind_getter<T>(b, &Comp::get##A, "get" #A);
#define QY_ACC_GETSET(T, A) QY_ACC_GET(T, A) bind_setter<T>(b, &Comp::set##A, "set" #A);
#define QY_BIND_C(N, ...) \
  {                       \
    [[maybe_unused]] typedef N Comp; \
    ClassBinder<N> b(vm, #N, nullptr);
#define QY_BIND_F(T, n, A, d, s, copy, acc) QY_ACC_##acc(T, A)
#define QY_BIND_E(N)  \
  bind_methods(b);    \
  }

void bind_components(SQVM* vm) { QY_GAMEOBJ_COMPONENTS(QY_BIND_C, QY_BIND_F, QY_BIND_E) }

// The native object of `this`, or null after the thunk's error has been raised.
template <class T, class Sig>
T* this_or_error(SQVM* vm, SQInteger& result) {
  SQUserPointer self = nullptr;
  if (SQ_SUCCEEDED(sq_getinstanceup(vm, 1, &self, sqbind::ClassTag<T>::tag(), SQTrue)) && self)
    return static_cast<T*>(self);
  result = sqbind::invalid_this_error(vm, typeid(T), sqbind::ClassTag<T>::tag(), typeid(Sig));
  return nullptr;
}

// A component reaches a script registered under what it lives in, which detaches
// it when the component moves or is freed (see squirrel/sqbind_guard.h).
template <class N>
SQInteger push_guarded(SQVM* vm, N* c, const void* owner) {
  sqbind::push(vm, c);
  if (c) sqbind::guard_instance(vm, -1, owner);
  return 1;
}

template <class N, N* (GameObj::*Add)()>
SQInteger builder_add(SQVM* vm) {
  SQInteger err = 0;
  GameObj* b = this_or_error<GameObj, decltype(Add)>(vm, err);
  return b ? push_guarded(vm, (b->*Add)(), b) : err;
}

template <class N>
SQInteger stored_get(SQVM* vm) {
  SQInteger err = 0;
  GameObj_Stored* o = this_or_error<GameObj_Stored, N* (GameObj_Stored::*)() const>(vm, err);
  return o ? push_guarded(vm, o->get<N>(), o->state) : err;
}

// A builder made by a script belongs to its instance.
void builder_ctor(SQVM* vm) {
  auto* b = new GameObj;
  b->scriptOwned = true;
  sqbind::initInst(b, vm);
}

void bind_builder(SQVM* vm) {
  ClassBinder<GameObj> b(vm, "GameObj", nullptr);
  b.ctor(&builder_ctor)
      .sqfunc(&GameObj::_cloned, "_cloned")
      .method(&GameObj::newId, "newId")
      .method(&GameObj::getId, "getId")
      .method(&GameObj::empty, "empty");
#define QY_ADDER_C(N, ...) b.sqfunc(&builder_add<N, &GameObj::add##N>, "add" #N);
  QY_GAMEOBJ_COMPONENTS(QY_ADDER_C, QY_NOTHING_F, QY_NOTHING_E)
#undef QY_ADDER_C
}

// Instances keep room for a handle: a scripted node's call makes its handle there
// instead of on the heap.
void bind_stored(SQVM* vm) {
  ClassBinder<GameObj_Stored> b(vm, "GameObj_Stored", nullptr);
  sqbind::push_deref(vm, b.cls);
  sq_setclassudsize(vm, -1, sizeof(GameObj_Stored));
  sq_poptop(vm);
  b.method(&GameObj_Stored::getId, "getId").method(&GameObj_Stored::isRemoved, "isRemoved");
#define QY_STORED_GETTER_C(N, ...) b.sqfunc(&stored_get<N>, "get" #N);
  QY_GAMEOBJ_COMPONENTS(QY_STORED_GETTER_C, QY_NOTHING_F, QY_NOTHING_E)
#undef QY_STORED_GETTER_C
}

}  // namespace

void bind_gameobj_classes(SQVM* vm) {
  ClassBinder<GameObjWorldState>(vm, "GameObjWorldState", nullptr)
      .method(&GameObjWorldState::addLater, "addLater")
      .method(&GameObjWorldState::removeLater, "removeLater");
  bind_stored(vm);
  bind_components(vm);
  bind_builder(vm);
  bind_behavior_classes(vm);
  bind_ik_classes(vm);
}
