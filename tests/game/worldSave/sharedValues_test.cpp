// What several holders share survives a save and a load: one script object held
// by the saved globals and by a component is one object again; one tree held by
// two components comes back as two equal trees.
#include "behavior/behaviorNodes.h"
#include "ecs/qy_ecsVisit.h"
#include "worldSaveFixture.h"

namespace {

// As the game logic's hook does after every load.
void end_script_data_pass(GameObjWorldState*) { finish_loading_script_data(get_world_script_vm()); }

void hold_in_spell(GameObj& b, const sqbind::SqObject& value) {
  b.compSpell = new Spell;
  static_cast<SQObject&>(b.compSpell->inst) = value.obj;
  script_add_ref(b.compSpell->inst);
}

void hold_tree(GameObj& b, BaseBehavior* root) {
  b.compBehavior = new Behavior;
  b.compBehavior->setBehavior(root);
}

std::vector<BaseBehavior*> roots_of(GameObjWorldState& s) {
  std::vector<BaseBehavior*> roots;
  visit_entities<Behavior>(s, [&](GameObjId, Behavior& b) { roots.push_back(b.behavior); });
  return roots;
}

SQTable* spell_inst_of(GameObjWorldState& s) {
  SQTable* t = nullptr;
  visit_entities<Spell>(s, [&](GameObjId, Spell& sp) { t = sp.inst._unVal.pTable; });
  return t;
}

// The tree's shape: a sequence of a flock node and a scripted node.
void expect_tree_shape(BaseBehavior* root) {
  auto* seq = dynamic_cast<SequenceBehavior*>(root);
  ASSERT_TRUE(seq);
  ASSERT_EQ(seq->children.num, 2);
  EXPECT_TRUE(dynamic_cast<FlockBehavior*>(seq->children[0]));
  EXPECT_TRUE(dynamic_cast<ScriptedBehavior*>(seq->children[1]));
}

TEST_F(WorldSaveTest, SharedScriptObjectsAndTreesRoundTrip) {
  ASSERT_TRUE(run("shared <- {n = 7}; saved <- {answer = 42, held = shared}; function walk(obj) { return 1 } function deepcopy(v) { return v }"));
  savegame_globals = eval("saved");
  GameObjWorldState original(nullptr);
  add_entity(original, [&](GameObj& b) { hold_in_spell(b, eval("shared")); });
  auto* root = new SequenceBehavior;
  root->append(new FlockBehavior);
  root->append(new ScriptedBehavior(eval("walk")));
  add_entity(original, [&](GameObj& b) { hold_tree(b, root); });
  add_entity(original, [&](GameObj& b) { hold_tree(b, root); });
  EXPECT_EQ(root->refCount, 2);
  Bytes b1 = save(original);
  keep_seed("shared values", b1);

  gameobj_func_table.on_GameObjWorldState_loaded = &end_script_data_pass;
  uint32_t start = GameObjWorldState::nextEntityId.load();
  GameObjWorldState first(nullptr), second(nullptr);
  load(first, b1);
  sqbind::SqObject held = eval("held");
  ASSERT_TRUE(held.isTable());
  EXPECT_EQ(spell_inst_of(first), held.obj._unVal.pTable);
  EXPECT_NE(held.obj._unVal.pTable, eval("shared").obj._unVal.pTable);
  EXPECT_TRUE(run("if (held.n != 7) throw \"n\""));

  std::vector<BaseBehavior*> roots = roots_of(first);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_NE(roots[0], roots[1]);
  for (BaseBehavior* r : roots) {
    expect_tree_shape(r);
    EXPECT_EQ(r->refCount, 1);
  }

  // The world script's hook hands out the globals as they now are.
  auto current_globals = [&] {
    EXPECT_TRUE(run("saved <- {answer = answer, held = held}"));
    savegame_globals = eval("saved");
  };
  current_globals();
  Bytes b2 = save(first);
  GameObjWorldState::nextEntityId = start;
  load(second, b2);
  current_globals();
  EXPECT_EQ(save(second), b2);
  EXPECT_EQ(b2.size(), b1.size());
  gameobj_func_table.on_GameObjWorldState_loaded = nullptr;
}

}  // namespace
