// The component records, generated from the component table.
//
// Each component is its field record `<Name>Fields` (fields, defaults and plain
// accessors) wrapped in `ComponentBase`, which adds the copy and destroy rules of
// the fields' copy kinds and engine-heap allocation. A component whose fields are
// all VALUE stays trivially copyable and trivially destructible, so pools copy it
// as raw bytes and never call a destructor for it.
#pragma once

#include "ecs/qy_componentAlloc.h"
#include "ecs/qy_entityClass.h"
#include "gen/gameobjComponentTable.h"
#include "gen/gameobjCopyOps.h"
#include "misc/qy_random.h"

#define QY_RANDOM_UNIT RndGen::frand(game_rnd_seed)
#define QY_RANDOM_SIGNED RndGen::frandSigned(game_rnd_seed)

#define QY_NOTHING_C(N, ...)
#define QY_NOTHING_F(T, n, A, d, s, copy, acc)
#define QY_NOTHING_E(N)

// Component indices: component_index::Actor is 0 ... WorldPortalEffect 43.
#define QY_INDEX_C(N, ...) N,
namespace component_index {
enum : int { QY_GAMEOBJ_COMPONENTS(QY_INDEX_C, QY_NOTHING_F, QY_NOTHING_E) COUNT };
}
static constexpr int NUM_GAMEOBJ_COMPONENTS = component_index::COUNT;
static_assert(NUM_GAMEOBJ_COMPONENTS == 44);
using GameObjClass = EntityClassRecord<NUM_GAMEOBJ_COMPONENTS>;
static_assert(sizeof(GameObjClass) == 45);

#define QY_PLAIN_C(N, ...) inline constexpr bool kPlain##N = true
#define QY_PLAIN_F(T, n, A, d, s, copy, acc) &&QY_IS_VALUE_##copy
#define QY_PLAIN_E(N) ;
QY_GAMEOBJ_COMPONENTS(QY_PLAIN_C, QY_PLAIN_F, QY_PLAIN_E)

// Whether copying the component touches only its own fields: no counted record,
// script value or model shared with other components.
#define QY_LOCAL_C(N, ...) inline constexpr bool kLocalCopy##N = true
#define QY_LOCAL_F(T, n, A, d, s, copy, acc) &&QY_IS_LOCAL_##copy
QY_GAMEOBJ_COMPONENTS(QY_LOCAL_C, QY_LOCAL_F, QY_PLAIN_E)

#define QY_ACCESS_NONE(T, n, A)
#define QY_ACCESS_GET(T, n, A) \
  T get##A() const { return n; }
#define QY_ACCESS_GETSET(T, n, A) \
  QY_ACCESS_GET(T, n, A)          \
  void set##A(const T& v) { n = v; }
#define QY_ACCESS_REF(T, n, A) \
  T& get##A() { return n; }

#define QY_FIELDS_C(N, Methods) \
  struct N##Fields {            \
    Methods
#define QY_FIELDS_F(T, n, A, d, s, copy, acc) \
  T n = d;                                    \
  QY_ACCESS_##acc(T, n, A)
#define QY_FIELDS_E(N) \
  }                    \
  ;
QY_GAMEOBJ_COMPONENTS(QY_FIELDS_C, QY_FIELDS_F, QY_FIELDS_E)

#define QY_ACQUIRE_C(N, ...) inline void acquire_fields([[maybe_unused]] N##Fields& c) {
#define QY_ACQUIRE_F(T, n, A, d, s, copy, acc) QY_ACQUIRE_##copy(c.n)
#define QY_RELEASE_C(N, ...) inline void release_fields([[maybe_unused]] N##Fields& c) {
#define QY_RELEASE_F(T, n, A, d, s, copy, acc) QY_RELEASE_##copy(c.n)
#define QY_CLOSE_E(N) }
QY_GAMEOBJ_COMPONENTS(QY_ACQUIRE_C, QY_ACQUIRE_F, QY_CLOSE_E)
QY_GAMEOBJ_COMPONENTS(QY_RELEASE_C, QY_RELEASE_F, QY_CLOSE_E)

// Two specializations rather than constrained special members, which some
// compilers (the fuzzing build's clang) cannot build.
template <class Fields, bool Plain>
struct ComponentBase : Fields, EngineHeapAlloc {
  ComponentBase() = default;
  ComponentBase(const ComponentBase&) = default;
  ComponentBase& operator=(const ComponentBase&) = delete;
};

template <class Fields>
struct ComponentBase<Fields, false> : Fields, EngineHeapAlloc {
  ComponentBase() = default;
  ComponentBase(const ComponentBase& o) : Fields(o) { acquire_fields(static_cast<Fields&>(*this)); }
  ~ComponentBase() { release_fields(static_cast<Fields&>(*this)); }
  ComponentBase& operator=(const ComponentBase&) = delete;
};

#define QY_COMPONENT_C(N, ...)                                    \
  struct N : ComponentBase<N##Fields, kPlain##N> {           \
    static constexpr int INDEX = component_index::N;         \
    static constexpr const char* NAME = #N;                  \
  };                                                         \
  static_assert(!kPlain##N || std::is_trivially_copyable_v<N>);
QY_GAMEOBJ_COMPONENTS(QY_COMPONENT_C, QY_NOTHING_F, QY_NOTHING_E)
