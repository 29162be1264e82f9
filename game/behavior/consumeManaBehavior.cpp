// Mana gathering: a castle draws in the free mana its player owns, swirling it
// inwards, and absorbs what comes within 2 units.
#include <imgui.h>

#include <cmath>
#include <cstring>

#include "behavior/behaviorNodes.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "misc/qy_worldWrap.h"

namespace {

constexpr int kPresenceEvent = 0x73657270;  // "pres" in memory order
constexpr float kAbsorbDistSq = 4.0f;

// The mana object's StoredMana when it is mana that `player` owns.
StoredMana* owned_mana(const GameObj_Stored& m, GameObjId player) {
  StoredMana* sm = m.getStoredMana();
  Faction* f = m.getFaction();
  if (!sm || !f || !m.getTransform() || !m.getMoving()) return nullptr;
  if (strcmp(f->name.ptr(), "mana") || sm->owner != player) return nullptr;
  return sm;
}

// At d2 = r2 the pull is 0; it grows as the mana comes closer.
void pull(Moving& mv, __m128 d, float d2, float r2) {
  float h = (r2 - d2) / (r2 - kAbsorbDistSq);
  float k = h * h;
  float dist = std::sqrt(d2);
  __m128 swirl = make_vec4(getz(d), 0, -getx(d), 0) * (15.0f * (1.0f - 0.5f * k * k) / dist);
  __m128 lift = make_vec4(0, 0.25f * (5.0f - gety(d)), 0, 0);
  __m128 v = swirl + lift - (d / dist) * (6.0f * k * k + 0.5f);
  mv.vel = mv.vel + (v - mv.vel) * (0.25f * k);
}

}  // namespace

int ConsumeManaBehavior::update(GameObj_Stored& obj) {
  Castle* castle = obj.getCastle();
  StoredMana* stored = obj.getStoredMana();
  Perception* perc = obj.getPerception();
  Transform* tr = obj.getTransform();
  Faction* faction = obj.getFaction();
  auto player_of = gameobj_func_table.get_player_by_faction;
  if (!castle || !stored || !perc || !tr || !faction || !player_of) return -1;
  if (stored->amount >= castle->maxMana) return -1;
  GameObjId player = player_of(faction->name.ptr(), *obj.state);
  float r = castle->size * 3.0f + 6.0f;
  float r2 = r * r;
  for (const PercEvent& e : perc->events) {
    if (e.type != kPresenceEvent || e.fof < 0.0f || e.obj == 0) continue;
    GameObj_Stored m = new_state->getGameObj(e.obj);
    StoredMana* mana = owned_mana(m, player);
    if (!mana) continue;
    __m128 d = wrap_world_delta(m.getTransform()->pos - tr->pos);
    float d2 = getx(dot3(d, d));
    if (d2 > r2) continue;
    if (d2 < kAbsorbDistSq) {
      stored->amount += mana->amount;
      new_state->stateInfo.needManaRecalc = true;
      new_state->removeLater(e.obj);
    } else {
      pull(*m.getMoving(), d, d2, r2);
    }
  }
  return 0;
}

void ConsumeManaBehavior::doImgui() { ImGui::TextUnformatted("ConsumeMana"); }
