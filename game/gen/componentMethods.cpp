// The component operations that do more than load or store one field.
#include <cmath>

#include "fmod_studio.h"
#include "gen/gameobjWorldState.h"

namespace {

// Cosine of half a view or aiming cone; a full circle or more is "any direction".
float cone_cos(float degrees) {
  if (degrees >= 360.0f) return -2.0f;
  return cosf(degrees * 0.5f * float(M_PI / 180.0));
}

// A maximum of 0 has no meaningful ratio; 0 keeps NaN out of the game logic.
float safe_ratio(float cur, float max) { return max != 0.0f ? cur / max : 0.0f; }

}  // namespace

int ActorFields::getPartCount() const { return parts.num; }
GameObjId ActorFields::getPart(int i) const { return i >= 0 && i < parts.num ? parts[i] : GameObjId(); }
float ActorFields::getAverageSpeed() const { return baseSpeed * speedMul; }

bool BurnableFields::isBurning() const { return burnTime >= 0.0f; }

float CasterManaFields::ratio() const { return safe_ratio(cur, max); }

const char* DebugStuffFields::getName() const { return data ? data->debugName.ptr() : ""; }
// The record is shared, so every state holding the object sees the new name.
void DebugStuffFields::setName(const char* name) {
  if (data) data->debugName = name;
}

void HealthFields::setMax(float m) {
  if (max != 0.0f) cur = cur * m / max;
  max = m;
}
bool HealthFields::isAlive() const { return cur > 0.0f; }
bool HealthFields::isDead() const { return cur <= 0.0f; }
float HealthFields::ratio() const { return safe_ratio(cur, max); }

void IdleSoundFields::setMaxPeriod(float m) {
  maxPeriod = m;
  if (delay > m) delay = m;
}

void MapIconFields::setAngle(float radians) {
  dirCos = cosf(radians);
  dirSin = sinf(radians);
}

void PerceptionFields::setConeAngle(float degrees) { coneCos = cone_cos(degrees); }
int PerceptionFields::percEventCount() const { return events.num; }

void PhysBodyFields::clearCollFlags(unsigned int bits) { collMask &= ~bits; }
void PhysBodyFields::setMass(float m) { invMass = m > 0.0f ? 1.0f / m : 0.0f; }
#define QY_PHYSBODY_FLAG_DEF(Name, bit)                                      \
  bool PhysBodyFields::get##Name() const { return flags >> bit & 1; }        \
  void PhysBodyFields::set##Name(bool on) {                                  \
    flags = on ? flags | 1u << bit : flags & ~(1u << bit);                   \
  }
QY_PHYSBODY_FLAGS(QY_PHYSBODY_FLAG_DEF)

int SensorFields::getNumContacts() const { return contacts.num; }

__m128 SingleBallColliderFields::getCenter() const {
  return make_vec4(getx(ball), gety(ball), getz(ball), 1.0f);
}
float SingleBallColliderFields::getRadius() const { return getw(ball); }
void SingleBallColliderFields::setBall(__m128 centre, float radius) {
  ball = make_vec4(getx(centre), gety(centre), getz(centre), radius);
}

// Every state but stopped counts as playing; a query that fails counts as stopped.
bool SoundSourceFields::isPlaying() const {
  if (!proxyData || !proxyData->instance) return false;
  FMOD_STUDIO_PLAYBACK_STATE state;
  if (proxyData->instance->getPlaybackState(&state) != FMOD_OK) return false;
  return state != FMOD_STUDIO_PLAYBACK_STOPPED;
}

bool SpellFields::hasCooldown() const { return cooldown > 0; }

// Both mark the state for a recount of owned mana, also when nothing changed.
void StoredManaFields::setAmount(float v, GameObjWorldState& state) {
  amount = v;
  state.getStateInfo()->needManaRecalc = true;
}
void StoredManaFields::setOwner(GameObjId v, GameObjWorldState& state) {
  owner = v;
  state.getStateInfo()->needManaRecalc = true;
}

bool TreeFoliageFields::getFoliage() const { return leafLevel >= 1.0f; }
void TreeFoliageFields::setFoliage(bool on) {
  leafLevel = on ? 1.0f : 0.0f;
  growth = on ? 0.5f : 0.0f;
}

void WeaponFields::setConeAngle(float degrees) { coneCos = cone_cos(degrees); }
bool WeaponFields::canShoot() const { return cooldownLeft <= 0.0f; }
