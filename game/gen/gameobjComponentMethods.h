// Operations of components beyond their plain field accessors, one declaration
// list per component that has any; the component table names the list. The
// definitions are in componentMethods.cpp.
#pragma once

#include "ecs/qy_entityId.h"
#include "misc/qy_matrix.h"
#include "misc/qy_vec4.h"

class GameObjWorldState;
class PointCloud;
struct SQVM;
namespace sqbind {
class SqObject;
}
class IKAction;
class BaseBehavior;
class InputStream;
class OutputStream;
struct GameObj;
struct GameObj_Stored;
struct SQObject;

#define QY_NO_METHODS

// Script hooks (componentHooks.cpp). setInst releases every slot, then binds the
// object and each hook it has; `vm` must be the world-script VM. getFunc looks
// `name` up in the object on the top of vm's stack and leaves `out` unchanged
// when it is missing.
#define QY_SCRIPT_HOOK_METHODS                                 \
  void setInst(sqbind::SqObject& obj, SQVM* vm);              \
  sqbind::SqObject getInst(SQVM* vm) const;                   \
  void getFunc(SQVM* vm, SQObject& out, const char* name) const;

#define QY_METHODS_EventListener QY_SCRIPT_HOOK_METHODS
#define QY_METHODS_Missile QY_SCRIPT_HOOK_METHODS

// Any value, unchecked; null clears.
#define QY_METHODS_MissileEffect                  \
  void setFunc(sqbind::SqObject& f, SQVM* vm);   \
  sqbind::SqObject getFunc(SQVM* vm) const;

#define QY_METHODS_Actor                  \
  int getPartCount() const;               \
  GameObjId getPart(int i) const;         \
  float getAverageSpeed() const;          \
  void moveToPos(__m128 p);               \
  void moveToPosDir(__m128 p, __m128 d);  \
  void addPart(GameObjId id);             \
  void removePart(GameObjId id);

// The root holds one reference; setting the held root again keeps it.
#define QY_METHODS_Behavior                \
  void setBehavior(BaseBehavior* b);       \
  sqbind::SqObject getData(SQVM* vm) const;

#define QY_METHODS_CasterSpells                                              \
  void addSpell(GameObjId id);                                              \
  int numSpells() const;                                                    \
  GameObjId getSpellByIndex(int i) const;                                   \
  GameObjId getSpellBySlot(int slot, GameObjWorldState& state) const;       \
  GameObjId getSpellById(const char* id, GameObjWorldState& state) const;   \
  bool hasSpell(GameObj* obj, GameObjWorldState& state) const;

#define QY_METHODS_Burnable bool isBurning() const;

// Defined with the building schemes (game/buildings), which they look up.
#define QY_METHODS_Building \
  void grabModel();         \
  void setScheme(const char* name);

#define QY_METHODS_CasterMana float ratio() const;

#define QY_METHODS_DebugStuff   \
  const char* getName() const; \
  void setName(const char* name);

#define QY_METHODS_Health   \
  void setMax(float m);     \
  bool isAlive() const;     \
  bool isDead() const;      \
  float ratio() const;      \
  void change(float x);     \
  float clampHealing(float x) const; \
  void heal(float x);       \
  void revive();

// Particles are never removed, so an index stays valid; out-of-range indices read
// zero and write nothing. The definitions are the IK solver's (ik/ikSolver.cpp).
#define QY_METHODS_IKSolver                                         \
  int addParticle(GameObjId obj, int key);                          \
  int addParticlePos(GameObjId obj, int key, __m128 pos);           \
  __m128 getParticlePos(int index) const;                           \
  __m128 getParticleVel(int index) const;                           \
  void setParticlePos(int index, __m128 pos);                       \
  void setParticleVel(int index, __m128 vel);                       \
  void setAction(IKAction* a);                                      \
  void transform(__m128 rot, __m128 pos, float scale);              \
  void save(OutputStream& out) const;                               \
  void load(InputStream& in);

#define QY_METHODS_IdleSound void setMaxPeriod(float m);

// An unknown icon name gives iconId -1.
#define QY_METHODS_MapIcon          \
  void setIcon(const char* name);   \
  void grabIcon();                  \
  void setAngle(float radians);

// The model is taken from the renderer's registry by name (modelName).
#define QY_METHODS_RigidModel \
  void grabModel();           \
  void setModel(const char* name);
#define QY_METHODS_SplineModel QY_METHODS_RigidModel

// Shares the cloud's cached collider of the same ball count, else builds one.
#define QY_METHODS_RigidCollider void buildCollider(PointCloud* cloud);

// Trails fade out and keep their ids; killTrails ends them at once.
#define QY_METHODS_LightPillarEffect void stopTrails();
#define QY_METHODS_WorldPortalEffect void stopTrails();
#define QY_METHODS_SpinningTrails \
  void stopTrails();              \
  void killTrails();              \
  void randomize();

#define QY_METHODS_Perception         \
  void setConeAngle(float degrees);   \
  int percEventCount() const;         \
  int findPercEvent(int type, GameObjId obj, int start) const; \
  void removePercEvent(int i);        \
  void clearPercEvents();             \
  /* a new table, or null for an index outside the list */ \
  sqbind::SqObject getPercEvent(int i, SQVM* vm) const;

// PhysBody's bit set: (accessor name, bit).
#define QY_PHYSBODY_FLAGS(X) \
  X(Disabled, 0)             \
  X(LandColl, 1)             \
  X(FluidColl, 2)            \
  X(ObjPushed, 3)            \
  X(LandPushed, 4)           \
  X(WaterPushed, 5)          \
  X(LavaPushed, 6)           \
  X(IgnoreObstacle, 7)
#define QY_PHYSBODY_FLAG_DECL(Name, bit) \
  bool get##Name() const;                \
  void set##Name(bool on);
#define QY_METHODS_PhysBody                    \
  void clearCollFlags(unsigned int bits);      \
  void setMass(float m);                       \
  void addExcluded(GameObjId id);              \
  void removeExcluded(GameObjId id);           \
  void removeContact(int key);                 \
  QY_PHYSBODY_FLAGS(QY_PHYSBODY_FLAG_DECL)

#define QY_METHODS_Sensor     \
  int getNumContacts() const; \
  void removeContact(int key);

#define QY_METHODS_SingleBallCollider \
  __m128 getCenter() const;           \
  float getRadius() const;            \
  void setBall(__m128 centre, float radius);

// play keeps the previous sound when the event cannot start.
#define QY_METHODS_SoundSource            \
  bool isPlaying() const;                 \
  void play(const char* name, __m128 pos); \
  void stop();

struct SpellFields;
// isTheSame: a failing "isTheSame" hook shows "ERROR in spell script" and matches.
#define QY_METHODS_Spell     \
  bool hasCooldown() const;  \
  bool isTheSame(const SpellFields& other) const; \
  QY_SCRIPT_HOOK_METHODS

// Slot i of a direction map is the direction i * pi/8 from +x towards +z.
#define QY_METHODS_Steering                                        \
  void mapBlurred(float centre, float weight, float radius);      \
  void mapTargetDir(__m128 dir, float side);                      \
  void mapObstacle(float distSq, __m128 delta, float radius);     \
  void mapObstacleObj(const GameObj_Stored& obj, __m128 ownPos);  \
  __m128 getSteeringDir() const;

#define QY_METHODS_PlayerInput __m128 calcRotation() const;

// Rotations rotate by R(q, v) = v + 2((v x u + w v) x u), u the vector part.
#define QY_METHODS_Transform                                  \
  Matrix44 computeTM() const;                                 \
  __m128 toWorldPos(__m128 p) const;                          \
  __m128 toWorldDir(__m128 d) const;                          \
  __m128 toLocalPos(__m128 p) const;                          \
  __m128 toLocalDir(__m128 d) const;                          \
  void transform(__m128 offset, __m128 rotation, float scale);

#define QY_METHODS_StoredMana                              \
  void setAmount(float amount, GameObjWorldState& state);  \
  void setOwner(GameObjId owner, GameObjWorldState& state);

#define QY_METHODS_TreeFoliage \
  bool getFoliage() const;     \
  void setFoliage(bool on);

#define QY_METHODS_Weapon           \
  void setConeAngle(float degrees); \
  bool canShoot() const;            \
  QY_SCRIPT_HOOK_METHODS
