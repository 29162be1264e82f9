// GameObj: the builder (prefab) of one game object, an id plus one owning
// pointer per component type. It lives outside every world state; adding it to
// a state copies its components into the state's pools.
#pragma once

#include <cstdint>

#include "ecs/qy_entityId.h"
#include "gen/gameobjComponents.h"

class GameObjWorld;
struct SQVM;

struct GameObj {
  static constexpr int NUM_COMPONENTS = NUM_GAMEOBJ_COMPONENTS;
  using World = GameObjWorld;

  GameObjId id;  // 0 until drawn (newId, or the state's add)
#define QY_BUILDER_PTR_C(N, ...) N* comp##N = nullptr;
  QY_GAMEOBJ_COMPONENTS(QY_BUILDER_PTR_C, QY_NOTHING_F, QY_NOTHING_E)
  bool scriptOwned = false;  // made by the script clone hook; its script instance deletes it

  GameObj() = default;
  GameObj(const GameObj& src);  // deep; id 0 and not script-owned
  GameObj& operator=(const GameObj&) = delete;
  ~GameObj();

  GameObjId newId();
  GameObjId getId() const { return id; }
  bool empty() const { return componentBits() == 0; }
  uint64_t componentBits() const;  // bit i: holds component i
  Spell* getSpell() const { return compSpell; }
  // The builder's component of each type, made with its defaults when absent.
#define QY_BUILDER_ADD_C(N, ...) N* add##N();
  QY_GAMEOBJ_COMPONENTS(QY_BUILDER_ADD_C, QY_NOTHING_F, QY_NOTHING_E)
#undef QY_BUILDER_ADD_C

  // The script clone hook ("_cloned" of the builder class): the clone gets a deep,
  // script-owned copy of the source instance's builder.
  static int _cloned(SQVM* v);
};
