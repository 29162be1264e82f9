// World-state records: exact bytes, round trips over a table of worlds, ids.
#include <map>
#include <tuple>

#include <fstream>
#include <typeinfo>

#include "componentTypes.h"
#include "ik/ikActions.h"
#include "sound.h"
#include "worldSaveFixture.h"

// The double of the world-script host's hook.
sqbind::SqObject get_savegame_globals() { return savegame_globals; }

namespace {

// The blocks that end a record saved through the small stream. CollisionPairs has nothing after
// its name. Earthsea has only its two name counts, both 0, because the stream drops the layers and
// the fixture empties the building tables.
Bytes state_blocks(int time, double mana) {
  return ByteWriter()
      .u32(3)
      .shortStr("CollisionPairs")
      .shortStr("Earthsea")
      .u32(0)
      .u32(0)
      .shortStr("StateInfo")
      .raw(int32_t(time))
      .raw(mana)
      .b;
}

// {answer = 42} in the script-data format.
Bytes globals_bytes() {
  // Has to match the table that the fixture's SetUp puts into savegame_globals; a test that
  // replaces those globals cannot use these bytes.
  return ByteWriter().u8(0x0A).u8(0x06).u32(1).u8(0x02).longStr("answer").u8(0x03).u32(42).b;
}

TEST_F(WorldSaveTest, EmptyStateAndASingleTransformHaveTheirExactBytes) {
  GameObjWorldState empty(nullptr);
  empty.stateInfo.time = 7;
  empty.stateInfo.unownedMana = 2.5;
  // Without entities the head shrinks to two zero counts, but the globals and the state blocks are
  // still written.
  EXPECT_EQ(save(empty), ByteWriter().u8(0).u32(0).bytes(globals_bytes()).bytes(state_blocks(7, 2.5)).b);

  GameObjWorldState one(nullptr);
  GameObjId id = add_entity(one, [](GameObj& b) {
    b.compTransform = new Transform;
    b.compTransform->pos = make_vec4(1, 2, 3, 1);
  });
  // A second Transform supplies the expected rotation and scale, so the test does not depend on
  // what their defaults are.
  Transform t;
  t.pos = make_vec4(1, 2, 3, 1);
  // The component's name and the entity's id come ahead of the globals, and the element's own data
  // only after them.
  Bytes expected = ByteWriter()
                       .u8(1)
                       .shortStr("Transform")
                       .u32(1)
                       .u8(1)
                       .u8(0)
                       .u32(1)
                       .u32(id.id)
                       .u32(0)
                       .bytes(globals_bytes())
                       .u32(1)
                       .raw(t.pos)
                       .raw(t.rot)
                       .raw(t.scl)
                       .bytes(state_blocks(0, 0))
                       .b;
  EXPECT_EQ(save(one), expected);
  // Saving collects script objects in a shared list. It must be empty again afterwards, or the
  // next save would start with leftovers.
  EXPECT_EQ(script_data_objects.size(), 0);
}

// Every field of the state information: the time and the mana no object owns
// (to the last bit of the double) come back; the recount flag is not saved,
// and a loaded state has it set as a constructed one does.
TEST_F(WorldSaveTest, StateInformationSurvivesARoundTrip) {
  static_assert(sizeof(StateInfo) == 16, "a field added to StateInfo belongs in this comparison");
  GameObjWorldState original(nullptr);
  // The flag is false here so that a true after the load cannot have been copied from the record.
  // The mana needs a double: near 1e10 neighbouring floats lie 1024 apart, so a float would lose
  // the 0.125.
  original.stateInfo = StateInfo{123456, false, 1e10 + 0.125};
  GameObjWorldState loaded(nullptr);
  load(loaded, save(original));
  const StateInfo& got = loaded.stateInfo;
  EXPECT_EQ(std::tuple(got.time, got.needManaRecalc, got.unownedMana), std::tuple(123456, true, 1e10 + 0.125));
}

// The whole record with its terrain layers: 7,340,032 bytes of them.
TEST_F(WorldSaveTest, TerrainLayersAreWrittenWhole) {
  GameObjWorldState s(nullptr);
  s.earthsea.data->hmap[5] = 1.5f;
  MemOutputStream out;
  serialize(s, out);
  Bytes small = save(s);
  // The small stream leaves out just the layers: 262,144 cells of 4 + 4 + 8 + 12 bytes, for the
  // two height maps, the water and the surface, make 7,340,032.
  EXPECT_EQ(out.bytes.size(), int(small.size()) + 7340032);
  GameObjWorldState back(nullptr);
  MemInputStream in(out.bytes.data, out.bytes.size());
  deserialize(back, in);
  EXPECT_EQ(back.earthsea.data->hmap[5], 1.5f);
  EXPECT_EQ(in.bytesLeft(), 0);
}

using WorldBuilder = void (*)(GameObjWorldState&);

// The component list itself drives the macro, so a type added there is covered without a change
// here. A few fields get values of their own, among them a string, a double and an array element.
void build_every_component(GameObjWorldState& s) {
  add_entity(s, [](GameObj& b) {
#define QY_NEW_C(N, ...) b.comp##N = new N;
    QY_GAMEOBJ_COMPONENTS(QY_NEW_C, QY_NOTHING_F, QY_NOTHING_E)
#undef QY_NEW_C
    b.compActor->baseSpeed = 9;
    b.compFaction->name = "blue";
    b.compHealth->cur = 0.25f;
    b.compManaOwner->mana = 12.5;
    b.compPhysBody->flags = 3;
    b.compDebugStuff->data->debugName = "named";
    b.compIKSolver->particles.resize(1);
    b.compIKSolver->particles[0].key = 4;
  });
  // A second entity with fewer components gives the state a second class and the Transform type a
  // second element.
  add_entity(s, [](GameObj& b) { b.compTransform = new Transform; });
}

// Entities refer to each other, also to rows written after their own.
void build_references(GameObjWorldState& s) {
  GameObjId later = 0;
  GameObjId first = add_entity(s, [](GameObj& b) { b.compActorPart = new ActorPart; });
  later = add_entity(s, [&](GameObj& b) {
    b.compMapArrow = new MapArrow;
    b.compMapArrow->target = first;
  });
  // The parent can be set only now, as the second entity's id did not exist when the first was
  // added. The two then refer to each other, so whichever row is read first names one that is not
  // loaded yet.
  s.getGameObj(first).getActorPart()->parent = later;
  add_entity(s, [&](GameObj& b) {
    b.compCasterSpells = new CasterSpells;
    b.compCasterSpells->spells.push(first);
    b.compCasterSpells->spells.push(later);
  });
}

void build_full_perception(GameObjWorldState& s) {
  add_entity(s, [](GameObj& b) {
    b.compPerception = new Perception;
    b.compPerception->events.resize(32);
    // Distinct times make a lost or reordered event show when the records are compared.
    for (int i = 0; i < 32; i++) b.compPerception->events[i].time = i;
  });
}

// Removing entities leaves holes in the pools: the record holds elements densely.
void build_with_holes(GameObjWorldState& s) {
  GameObjId ids[4];
  for (GameObjId& id : ids) id = add_entity(s, [](GameObj& b) { b.compHealth = new Health; });
  // The two entities removed were added first, so the ones that stay were added behind them and
  // their places in the pool need not be their places in the record.
  s.remove(ids[1]);
  s.remove(ids[0]);
}

// One rig holding every kind of action, pointing at two other rows.
void build_full_rig(GameObjWorldState& s) {
  GameObjId a = add_entity(s, [](GameObj& b) { b.compTransform = new Transform; });
  GameObjId c = add_entity(s, [](GameObj& b) { b.compTransform = new Transform; });
  add_entity(s, [&](GameObj& b) {
    b.compIKSolver = new IKSolver;
    b.compIKSolver->particles.resize(4);
    for (int i = 0; i < 4; i++) {
      b.compIKSolver->particles[i].pos = make_vec4(float(i), 1, 2, 1);
      // Particles point in turn at the two other entities: 0 and 2 at c, 1 and 3 at a. Mixed-up
      // references would therefore be visible.
      b.compIKSolver->particles[i].obj = i % 2 ? a : c;
    }
    auto* rig = new IKRepeat(3);
    auto* rigid = new IKMapRigid(a);
    rigid->points.push(IKRigidPoint{make_vec4(1, 2, 3, 0), 1});
    auto* pose = new IKCapturePose(c);
    for (int i = 0; i < 4; i++) pose->lpos.push(make_vec4(0, float(i), 0, 1));
    auto* aim = new IKPreAim(c);
    aim->addParticle(0);
    aim->addParticle(3);
    auto* lengths = new IKSolveLengthConstraints(nullptr);
    lengths->addConstraint(0, 1, 2.5f, 0.25f);
    auto* angles = new IKSolveAngularConstraints;
    angles->addConstraint(0, 1, 2, 1.5f, 0.5f);
    auto* knee = new IKKneeConstraint(3);
    for (int p : {0, 1, 2}) knee->addParticle(p);
    knee->flatten = true;
    // The order matters: the test of the loaded rig expects the same types in the same places and
    // reads actions 2, 8 and 10 by number. These eleven and the IKRepeat around them make the
    // twelve kinds.
    IKAction* actions[] = {rigid,
                           pose,
                           new IKCopyTransform(a, c),
                           new IKMoveParticleToTarget(a, 2),
                           aim,
                           new IKApplyLimb(a, c, 0, 1, make_vec4(0, 0, 0, 1)),
                           new IKApplySplineForward(a, -1, 1, 2),
                           new IKApplySplineBackward(c, 0, 1, -1),
                           lengths,
                           angles,
                           knee};
    for (IKAction* x : actions) rig->addAction(x);
    b.compIKSolver->setAction(rig);
  });
}

// The remap of the last load, taken while the game logic's hook runs.
std::map<uint32_t, uint32_t> last_remap;
// The remap is empty again once a load has returned, so it has to be copied from within the hook.
// Each load with this hook set replaces the copy, which maps saved ids to new ones.
void keep_remap(GameObjWorldState*) { last_remap = {loadedEntityMap.begin(), loadedEntityMap.end()}; }

// One element's record, by pool index.
Bytes element_record(GameObjWorldState& s, int type, uint32_t index) {
  // A list with a single index gives a block for that one element, so two states can be compared
  // although their pools are laid out differently.
  DynArray<int> one;
  one.push(int(index));
  MemOutputStream out;
  save_component_block(type, s, one, out);
  abandon_script_data_pass();  // script values met here are not the next save's
  return bytes_of(out);
}

// Every saved entity is a loaded one with the same components; where no
// component holds an id, with the same records too.
void expect_same_entities(GameObjWorldState& original, GameObjWorldState& loaded, bool compareRecords) {
  // Relies on last_remap coming from the load that filled `loaded`, so call it before another load
  // runs with the hook set.
  EXPECT_EQ(last_remap.size(), original.entityMap.size());
  for (auto [saved, fresh] : last_remap) {
    GameObj_Stored a = original.getGameObj(saved), b = loaded.getGameObj(fresh);
    ASSERT_TRUE(a.row && b.row);
    const GameObjClass& ca = GameObjWorldState::classes[a.entityClass];
    const GameObjClass& cb = GameObjWorldState::classes[b.entityClass];
    // The component masks are compared, not the class numbers, since the same set of components is
    // what has to survive.
    EXPECT_EQ(ca.mask(), cb.mask());
    for (int t = 0; compareRecords && t < NUM_GAMEOBJ_COMPONENTS; t++) {
      if (!ca.has(t)) continue;
      // A row holds one pool index per component, and column() finds the place of type t in it.
      // Each side asks its own class, so the two need not agree on the order.
      EXPECT_EQ(element_record(original, t, a.row[ca.column(t)]), element_record(loaded, t, b.row[cb.column(t)]))
          << component_name(t);
    }
  }
}

// Saved, loaded and saved again, twice: the two loads from the same id
// counter give the same bytes, and the entities of the original.
TEST_F(WorldSaveTest, WorldsRoundTrip) {
  struct World {
    const char* name;
    WorldBuilder build;
    // Set where components hold entity ids. Those are rewritten by a load, so the records differ
    // by design and only the component sets are compared.
    bool idFields;
  };
  const World worlds[] = {
      {"empty", [](GameObjWorldState&) {}, false},
      {"every component type", build_every_component, false},
      {"references between entities", build_references, true},
      {"32 perception events", build_full_perception, false},
      {"pools with holes", build_with_holes, false},
      {"solver with all twelve actions", build_full_rig, true},
  };
  gameobj_func_table.on_GameObjWorldState_loaded = &keep_remap;
  for (const World& w : worlds) {
    SCOPED_TRACE(w.name);
    GameObjWorldState original(nullptr);
    w.build(original);
    Bytes b1 = save(original);
    keep_seed(w.name, b1);
    // Taken after the original is built, so its classes are already counted. The loads must find
    // these again and not register new ones.
    uint32_t classes = GameObjWorldState::numClasses.load();
    // The id counter before the first load. Setting it back before the second makes both loads
    // hand out the same ids; without that, the second save could not equal b2 byte for byte.
    uint32_t start = GameObjWorldState::nextEntityId.load();
    GameObjWorldState first(nullptr), second(nullptr);
    load(first, b1);
    // The hook set here only copies the remap, so the pass over script data that the load began
    // has to be ended by hand before the next save or load.
    abandon_script_data_pass();
    // Must come before the second load, which overwrites last_remap.
    expect_same_entities(original, first, !w.idFields);
    Bytes b2 = save(first);
    GameObjWorldState::nextEntityId = start;
    load(second, b2);
    abandon_script_data_pass();
    EXPECT_EQ(save(second), b2);
    // Against b1 only the size can be compared, because the first load gave the entities new ids.
    EXPECT_EQ(b2.size(), b1.size());
    EXPECT_EQ(GameObjWorldState::numClasses.load(), classes);
  }
  gameobj_func_table.on_GameObjWorldState_loaded = nullptr;
}

// The loaded rig has every action in its place, its targets the loaded rows.
TEST_F(WorldSaveTest, ALoadedRigHoldsEveryActionAndPointsAtLoadedRows) {
  gameobj_func_table.on_GameObjWorldState_loaded = &keep_remap;
  GameObjWorldState original(nullptr), loaded(nullptr);
  build_full_rig(original);
  load(loaded, save(original));
  gameobj_func_table.on_GameObjWorldState_loaded = nullptr;
  IKSolver* solver = nullptr;
  for (auto [saved, fresh] : last_remap)
    if (IKSolver* s = loaded.getGameObj(fresh).getIKSolver()) solver = s;
  ASSERT_TRUE(solver);
  auto* rig = dynamic_cast<IKRepeat*>(solver->action);
  ASSERT_TRUE(rig);
  EXPECT_EQ(rig->iterations, 3);
  // In the order in which build_full_rig adds the actions.
  const std::type_info* kinds[] = {&typeid(IKMapRigid),           &typeid(IKCapturePose),
                                   &typeid(IKCopyTransform),      &typeid(IKMoveParticleToTarget),
                                   &typeid(IKPreAim),             &typeid(IKApplyLimb),
                                   &typeid(IKApplySplineForward), &typeid(IKApplySplineBackward),
                                   &typeid(IKSolveLengthConstraints), &typeid(IKSolveAngularConstraints),
                                   &typeid(IKKneeConstraint)};
  ASSERT_EQ(rig->actions.num, 11);
  for (int i = 0; i < 11; i++) EXPECT_EQ(typeid(*rig->actions[i]), *kinds[i]) << i;
  auto* copy = dynamic_cast<IKCopyTransform*>(rig->actions[2]);
  ASSERT_TRUE(copy);
  // Loaded entities get fresh ids, so an id left as saved would not be found in the loaded state.
  // Both targets were entities with a Transform.
  for (GameObjId id : {copy->target, copy->source}) {
    EXPECT_TRUE(loaded.hasEntity(id));
    EXPECT_TRUE(loaded.getGameObj(id).getTransform());
  }
  EXPECT_TRUE(dynamic_cast<IKKneeConstraint*>(rig->actions[10])->flatten);
  EXPECT_EQ(dynamic_cast<IKSolveLengthConstraints*>(rig->actions[8])->constraints[0].length, 2.5f);
}

// A sound that plays when saved comes back as the same event, made but not
// started, and saves the same record again.
TEST_F(WorldSaveTest, APlayingSoundRoundTrips) {
  std::filesystem::create_directories(dir / "sound");
  // The bank has to exist before init_fmod runs. It lists one event, which the test asks for by
  // the short name "wind" and later finds under its full path.
  std::ofstream(dir / "sound" / "main.bank", std::ios::binary) << "QYBANK 1\nevent event:/sound/wind\n";
  init_fmod();
  {
    GameObjWorldState original(nullptr), loaded(nullptr);
    add_entity(original, [](GameObj& b) {
      b.compSoundSource = new SoundSource;
      b.compSoundSource->proxyData = new SoundProxy;
      b.compSoundSource->proxyData->instance = play_sound_event(get_sound_event("wind"));
    });
    gameobj_func_table.on_GameObjWorldState_loaded = &keep_remap;
    Bytes b1 = save(original);
    load(loaded, b1);
    abandon_script_data_pass();
    gameobj_func_table.on_GameObjWorldState_loaded = nullptr;
    // The original's sound was started and the loaded one was not, so equal records also show that
    // the playing state is not part of them.
    expect_same_entities(original, loaded, true);
    // Only the size is compared, as the loaded entity has a new id.
    EXPECT_EQ(save(loaded).size(), b1.size());
    const SoundSource* back = nullptr;
    // The world has a single entity, so the last one visited is the one wanted.
    for (auto [saved, fresh] : last_remap) back = loaded.getGameObj(fresh).getSoundSource();
    ASSERT_TRUE(back && back->proxyData && back->proxyData->instance);
    FMOD::Studio::EventDescription* d = nullptr;
    back->proxyData->instance->getDescription(&d);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->path, "event:/sound/wind");
    FMOD_STUDIO_PLAYBACK_STATE state;
    back->proxyData->instance->getPlaybackState(&state);
    EXPECT_EQ(state, FMOD_STUDIO_PLAYBACK_STOPPED);
  }
  // The block above ends first, so both states and the sound instances they hold are gone before
  // the sound system is released. The pointer is then cleared because it would otherwise dangle.
  stop_3d_sounds();
  fmod_system->release();
  fmod_system = nullptr;
}

TEST_F(WorldSaveTest, IdsAreRemappedAndLoadsGiveNewIds) {
  GameObjWorldState original(nullptr);
  build_references(original);
  GameObjId gone = add_entity(original, [](GameObj& b) { b.compTransform = new Transform; });
  GameObjId missile = add_entity(original, [&](GameObj& b) {
    b.compMissile = new Missile;
    b.compMissile->owner = gone;
  });
  // The missile still holds the id of the removed entity, so the record refers to an id it has no
  // row for. A load must log a warning and set the owner to 0 instead of failing.
  original.remove(gone);
  Bytes record = save(original);
  // Drops earlier lines, so the warning looked for below can only come from the two loads.
  clearLog();
  GameObjWorldState a(nullptr), b(nullptr);
  uint32_t classes = GameObjWorldState::numClasses.load();
  load(a, record);
  abandon_script_data_pass();
  // The same record a second time, with the first state still alive: the id counter is not set
  // back here, so the two states must share no id.
  load(b, record);
  abandon_script_data_pass();
  EXPECT_EQ(GameObjWorldState::numClasses.load(), classes);
  EXPECT_TRUE(loadedEntityMap.empty());
  EXPECT_NE(logged().find("warning: invalid entity id #" + std::to_string(gone.id) + " loaded at"), std::string::npos)
      << logged();
  for (GameObjWorldState* s : {&a, &b}) {
    GameObjId part = 0, arrow = 0;
    for (auto& [id, index] : s->entityMap) {
      GameObj_Stored h = s->getGameObj(id);
      // The original is still alive as well, so a loaded id that it knows would mean a saved id
      // was reused.
      EXPECT_FALSE(original.hasEntity(id));
      if (h.getActorPart()) part = id;
      if (h.getMapArrow()) arrow = id;
      if (h.getMissile()) {
        EXPECT_EQ(h.getMissile()->owner.id, 0u);
      }
    }
    // Both directions are checked: the part names the arrow, whose row comes later, and the arrow
    // names the part, whose row comes earlier.
    EXPECT_EQ(s->getGameObj(part).getActorPart()->parent, arrow);  // a row written later
    EXPECT_EQ(s->getGameObj(arrow).getMapArrow()->target, part);
  }
  for (auto& [id, index] : a.entityMap) EXPECT_FALSE(b.hasEntity(id));
  (void)missile;
}

}  // namespace
