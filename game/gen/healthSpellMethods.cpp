// Hit points and the spells a caster holds.
#include <cstring>

#include "gen/gameobjWorldState.h"

// A dead object neither heals nor takes damage.
void HealthFields::change(float x) {
  if (x == 0.0f || cur <= 0.0f) return;
  if (x > 0.0f) {
    // With cur 90 and max 100, an x of 25 is cut to 10, so lastHealing records only what was
    // gained.
    if (cur + x > max) x = max - cur;
    cur += x;
    lastHealing += x;
  } else {
    // x is negative here and cur isn't floored: 5 with x of -8 leaves -3, and lastDamage grows by
    // 8.
    cur += x;
    lastDamage -= x;
  }
}

float HealthFields::clampHealing(float x) const {
  if (x <= 0.0f) return 0.0f;
  return cur + x > max ? max - cur : x;
}

void HealthFields::heal(float x) {
  if (x <= 0.0f || cur <= 0.0f) return;
  x = clampHealing(x);
  cur += x;
  lastHealing += x;
}

// Works on the dead too, where change and heal return early, and leaves both tallies alone.
void HealthFields::revive() { cur = max; }

namespace {

const SpellFields* spell_of(GameObjId id, GameObjWorldState& state) {
  // Null when the id has no entity in this state or the entity has no spell component, so callers
  // test it and skip such ids.
  return state.getGameObj(id).getSpell();
}

}  // namespace

void CasterSpellsFields::addSpell(GameObjId id) { spells.push(id); }
int CasterSpellsFields::numSpells() const { return spells.num; }

GameObjId CasterSpellsFields::getSpellByIndex(int i) const {
  return i >= 0 && i < spells.num ? spells[i] : GameObjId();
}

GameObjId CasterSpellsFields::getSpellBySlot(int slot, GameObjWorldState& state) const {
  for (GameObjId id : spells) {
    const SpellFields* s = spell_of(id, state);
    if (s && s->slot == slot) return id;
  }
  return GameObjId();
}

GameObjId CasterSpellsFields::getSpellById(const char* id, GameObjWorldState& state) const {
  ASSERT(id);
  for (GameObjId sid : spells) {
    const SpellFields* s = spell_of(sid, state);
    if (s && strcmp(s->id.ptr(), id) == 0) return sid;
  }
  return GameObjId();
}

bool CasterSpellsFields::hasSpell(GameObj* spell, GameObjWorldState& state) const {
  ASSERT(spell);
  SpellFields* sp = spell->compSpell;
  ASSERT(sp);
  for (GameObjId id : spells) {
    // The same entity matches at once; otherwise another held spell that isTheSame accepts counts
    // as well.
    if (id == spell->id) return true;
    const SpellFields* s = spell_of(id, state);
    if (s && sp->isTheSame(*s)) return true;
  }
  return false;
}
