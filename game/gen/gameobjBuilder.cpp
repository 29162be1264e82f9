/*
 * Expands the component table into per-type code, so the copy, destructor, bit mask and add
 * methods all cover the same set.
 */
#include "gen/gameobjBuilder.h"

#include "gen/gameobjWorldState.h"
#include "squirrel/sqbind_guard.h"

GameObj::GameObj(const GameObj& src) {
#define QY_COPY_C(N, ...) \
  if (src.comp##N) comp##N = new N(*src.comp##N);
  QY_GAMEOBJ_COMPONENTS(QY_COPY_C, QY_NOTHING_F, QY_NOTHING_E)
}

// Scripts that kept one of its components get a script error from then on.
GameObj::~GameObj() {
  // Must precede the deletes, or script instances would point at freed components.
  sqbind::detach_instances(this);
#define QY_DELETE_C(N, ...) \
  delete comp##N;      \
  comp##N = nullptr;
  QY_GAMEOBJ_COMPONENTS(QY_DELETE_C, QY_NOTHING_F, QY_NOTHING_E)
}

GameObjId GameObj::newId() {
  id = GameObjWorldState::newEntityId();
  return id;
}

// The shift is 64-bit because indices pass 31; holding only components 0 and 3 gives 9.
uint64_t GameObj::componentBits() const {
  uint64_t bits = 0;
#define QY_BIT_C(N, ...) \
  if (comp##N) bits |= uint64_t(1) << N::INDEX;
  QY_GAMEOBJ_COMPONENTS(QY_BIT_C, QY_NOTHING_F, QY_NOTHING_E)
  return bits;
}

#define QY_BUILDER_ADD_C(N, ...)     \
  N* GameObj::add##N() {             \
    if (!comp##N) comp##N = new N(); \
    return comp##N;                  \
  }
QY_GAMEOBJ_COMPONENTS(QY_BUILDER_ADD_C, QY_NOTHING_F, QY_NOTHING_E)
