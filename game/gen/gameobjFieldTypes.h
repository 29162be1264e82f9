// The field types of the components that are more than a number or a vector:
// lists, fixed arrays, the small records components embed, and the records they
// share between world states by reference count.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "cont/qy_staticArray.h"
#include "cont/qy_string.h"
#include "ecs/qy_componentAlloc.h"
#include "ecs/qy_entityId.h"
#include "misc/qy_color.h"
#include "misc/qy_vec4.h"
#include "squirrel.h"

// Shared simulation objects owned by the parts that build them.
class BaseBehavior;
class IKAction;
class BallCollider;
struct PCloudModel;
struct BuildingScheme;
namespace FMOD::Studio {
class EventInstance;
}

using IdList = DynArray<GameObjId>;
using IntList = DynArray<int>;
using DirMap = float[16];         // one value per direction slot of Steering
using TrailValues = uint32_t[30];  // the game logic's per-trail words

struct PercEvent {
  __m128 pos = vzero();
  int type = 0;
  int time = 0;  // in updates (20 per second)
  float imp = 1.0f;
  float fof = 0.0f;
  GameObjId obj;
};
using PercEvents = StaticArray<PercEvent, 32>;

// Land, water and lava contact of a body. The module writes these records, so the
// layout is shared with it: the state is the second word (bit 0: touching this
// step, bit 1: touching in the previous step).
struct WorldContact {
  __m128 p0 = vzero();
  __m128 p1 = vzero();
  uint32_t extra = 0;
  uint32_t state = 0;
};
using WorldContacts = WorldContact[3];

class InputStream;
class OutputStream;

struct IKParticle {
  __m128 pos = vzero();
  __m128 vel = vzero();
  GameObjId obj;
  int key = 0;

  // The 40-byte record: obj, pos, key, vel; obj read through the id remap.
  void save(OutputStream& out) const;
  void load(InputStream& in);
};
using IKParticles = DynArray<IKParticle>;

// Trail effect ids, -1 = no trail.
template <int N>
struct TrailIds {
  int id[N];
  TrailIds() {
    for (int& t : id) t = -1;
  }
};

// Debug name and visibility shared by every state's copy of one object.
struct DebugStuffData : EngineHeapAlloc {
  String debugName;
  bool debugVisible = true;
  int refCount = 1;

  String getDebugName() const { return debugName; }
  void setDebugName(const String& v) { debugName = v; }
  bool getDebugVisible() const { return debugVisible; }
  void setDebugVisible(const bool& v) { debugVisible = v; }
};

// One playing sound shared by every state's copy of its SoundSource; the event
// instance belongs to the sound layer, which tracks its 3D sounds itself.
struct SoundProxy : EngineHeapAlloc {
  FMOD::Studio::EventInstance* instance = nullptr;
  int refCount = 1;
};

// A raw value of the world-script VM (gameobjCopyOps.h): while not null it holds
// one reference in that VM. A raw handle rather than an SqObject, since every
// slot of every component would otherwise carry its own VM pointer.
struct ScriptSlot : SQObject {
  ScriptSlot() { sq_resetobject(this); }
};
