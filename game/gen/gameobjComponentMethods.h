// Operations of components beyond their plain field accessors, one declaration
// list per component that has any; the component table names the list. The
// definitions are in componentMethods.cpp.
#pragma once

#include "ecs/qy_entityId.h"
#include "misc/qy_vec4.h"

class GameObjWorldState;

#define QY_NO_METHODS

#define QY_METHODS_Actor                  \
  int getPartCount() const;               \
  GameObjId getPart(int i) const;         \
  float getAverageSpeed() const;

#define QY_METHODS_Burnable bool isBurning() const;

#define QY_METHODS_CasterMana float ratio() const;

#define QY_METHODS_DebugStuff   \
  const char* getName() const; \
  void setName(const char* name);

#define QY_METHODS_Health   \
  void setMax(float m);     \
  bool isAlive() const;     \
  bool isDead() const;      \
  float ratio() const;

#define QY_METHODS_IdleSound void setMaxPeriod(float m);

#define QY_METHODS_MapIcon void setAngle(float radians);

#define QY_METHODS_Perception         \
  void setConeAngle(float degrees);   \
  int percEventCount() const;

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
  QY_PHYSBODY_FLAGS(QY_PHYSBODY_FLAG_DECL)

#define QY_METHODS_Sensor int getNumContacts() const;

#define QY_METHODS_SingleBallCollider \
  __m128 getCenter() const;           \
  float getRadius() const;            \
  void setBall(__m128 centre, float radius);

#define QY_METHODS_SoundSource bool isPlaying() const;

#define QY_METHODS_Spell bool hasCooldown() const;

#define QY_METHODS_StoredMana                              \
  void setAmount(float amount, GameObjWorldState& state);  \
  void setOwner(GameObjId owner, GameObjWorldState& state);

#define QY_METHODS_TreeFoliage \
  bool getFoliage() const;     \
  void setFoliage(bool on);

#define QY_METHODS_Weapon           \
  void setConeAngle(float degrees); \
  bool canShoot() const;
