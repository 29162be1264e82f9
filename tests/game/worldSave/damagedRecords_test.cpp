// Damaged and crafted records: each gives a clear error and leaves nothing
// behind — no entity, empty pools, no id remap, no script objects, the class
// table as it was, and a running world untouched.
#include "componentTypes.h"
#include "worldSaveFixture.h"

namespace {

// A small valid record, part by part (its terrain layers left out): a
// Transform entity and a Health + Transform entity.
struct Parts {
  Bytes types = ByteWriter().u8(2).shortStr("Health").shortStr("Transform").b;
  Bytes classes = ByteWriter().u32(2).u8(1).u8(1).u8(2).u8(0).u8(1).b;
  Bytes rows = ByteWriter().u32(1).u32(50).u32(0).u32(1).u32(51).u32(0).u32(1).b;
  Bytes globals = {0x00};
  Bytes blocks = ByteWriter().u32(1).bytes(Bytes(36, 0)).u32(2).bytes(Bytes(72, 0)).b;
  Bytes states = ByteWriter()
                     .u32(3)
                     .shortStr("CollisionPairs")
                     .shortStr("Earthsea")
                     .u32(0)
                     .u32(0)
                     .shortStr("StateInfo")
                     .raw(int32_t(3))
                     .raw(1.0)
                     .b;
  Bytes all() const { return ByteWriter().bytes(types).bytes(classes).bytes(rows).bytes(globals).bytes(blocks).bytes(states).b; }
};

class DamagedRecordTest : public WorldSaveTest {
 protected:
  std::unique_ptr<GameObjWorldState> running;  // made once the fixture gives states terrain
  Bytes runningBytes;
  uint32_t classes = 0;

  void TearDown() override {
    running.reset();
    WorldSaveTest::TearDown();
  }
  void SetUp() override {
    WorldSaveTest::SetUp();
    running.reset(new GameObjWorldState(nullptr));
    add_entity(*running, [](GameObj& b) { b.compHealth = new Health; });
    runningBytes = save(*running);
    classes = GameObjWorldState::numClasses.load();
  }

  // Loads the bytes, expecting an error whose text starts with `message`, and
  // checks that nothing stayed behind.
  void expectRefused(const Bytes& b, const std::string& message) {
    GameObjWorldState s(nullptr);
    try {
      load(s, b);
      ADD_FAILURE() << "loaded; expected " << message;
    } catch (const InputStream::Exception& e) {
      EXPECT_EQ(std::string(e.message).substr(0, message.size()), message) << e.message;
    }
    EXPECT_TRUE(s.entityMap.empty());
    for (const EntityRowTable& t : s.entities) EXPECT_EQ(t.num, 0);
#define QY_EMPTY_POOL_C(N, ...) EXPECT_EQ(s.pool##N.capacity, 0u) << #N;
    QY_GAMEOBJ_COMPONENTS(QY_EMPTY_POOL_C, QY_NOTHING_F, QY_NOTHING_E)
#undef QY_EMPTY_POOL_C
    EXPECT_TRUE(loadedEntityMap.empty());
    EXPECT_EQ(script_data_objects.size(), 0);
    EXPECT_EQ(GameObjWorldState::numClasses.load(), classes);
    EXPECT_EQ(save(*running), runningBytes);
  }
};

TEST_F(DamagedRecordTest, TheValidRecordLoads) {
  GameObjWorldState s(nullptr);
  load(s, Parts().all());
  EXPECT_EQ(s.entityMap.size(), 2u);
  EXPECT_EQ(s.stateInfo.time, 3);
}

// Rows may name their block's elements in any order, each once; the rows keep
// the positions they name.
TEST_F(DamagedRecordTest, RowsNamingElementsOutOfOrderLoad) {
  Parts p;
  p.rows[8] = 1;   // the Transform entity's element
  p.rows[24] = 0;  // the Health + Transform entity's
  GameObjWorldState s(nullptr);
  load(s, p.all());
  ASSERT_EQ(s.entityMap.size(), 2u);
  // Transform is each class's last column; the classes differ in width.
  uint32_t transformOf[4] = {9, 9, 9, 9};
  for (EntityRowTable& t : s.entities)
    if (t.num == 1) transformOf[t.rowSize / 4 - 1] = t.row(0)[t.rowSize / 4 - 1];
  EXPECT_EQ(transformOf[1], 1u);  // the Transform entity
  EXPECT_EQ(transformOf[2], 0u);  // the Health + Transform entity
}

TEST_F(DamagedRecordTest, EachDamageIsRefusedWithItsMessage) {
  struct Case {
    const char* message;
    void (*damage)(Parts&);
  };
  const Case cases[] = {
      {"Unknown component Nope", [](Parts& p) { p.types = ByteWriter().u8(1).shortStr("Nope").b; }},
      {"component type count 45 above 44", [](Parts& p) { p.types = ByteWriter().u8(45).b; }},
      {"component Health out of order",
       [](Parts& p) { p.types = ByteWriter().u8(2).shortStr("Transform").shortStr("Health").b; }},
      {"component Health out of order",
       [](Parts& p) { p.types = ByteWriter().u8(2).shortStr("Health").shortStr("Health").b; }},
      {"entity class count 5000 above 1024", [](Parts& p) { p.classes = ByteWriter().u32(5000).b; }},
      {"entity class of 3 components, only 2 types", [](Parts& p) { p.classes = ByteWriter().u32(1).u8(3).b; }},
      {"component index 2 not below 2", [](Parts& p) { p.classes = ByteWriter().u32(1).u8(1).u8(2).b; }},
      {"component indices of an entity class out of order",
       [](Parts& p) { p.classes = ByteWriter().u32(1).u8(2).u8(1).u8(0).b; }},
      // A component named twice; collapsed it would be a class of its own, not a repeat.
      {"component indices of an entity class out of order",
       [](Parts& p) { p.classes = ByteWriter().u32(2).u8(1).u8(0).u8(2).u8(1).u8(1).b; }},
      {"entity class repeated", [](Parts& p) { p.classes = ByteWriter().u32(2).u8(1).u8(1).u8(1).u8(1).b; }},
      {"entity class without entities", [](Parts& p) { p.rows = ByteWriter().u32(0).b; }},
      {"entity count 99999 exceeds", [](Parts& p) { p.rows = ByteWriter().u32(99999).b; }},
      {"entity count 4194304 above 4194303", [](Parts& p) { p.rows = ByteWriter().u32(4194304).b; }},
      {"invalid saved entity id", [](Parts& p) { p.rows[4] = 1; }},
      {"invalid saved entity id", [](Parts& p) { p.rows[4] = 0; }},
      {"unknown Squirrel data type in loadScriptData: D", [](Parts& p) { p.globals = {0x0D}; }},
      {"Health block of 2 elements, 1 entities hold one", [](Parts& p) { p.blocks[0] = 2; }},
      {"Transform element 5 not below 2", [](Parts& p) { p.rows[8] = 5; }},
      {"Transform element 0 held twice", [](Parts& p) { p.rows[24] = 0; }},
      {"2 state components, expected 3", [](Parts& p) { p.states[0] = 2; }},
      {"Unknown state component CollisionPairz", [](Parts& p) { p.states[4 + 14] = 'z'; }},
      {"state component CollisionPairs repeated",
       [](Parts& p) {
         p.states = ByteWriter().u32(3).shortStr("CollisionPairs").shortStr("CollisionPairs").b;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Parts p;
    c.damage(p);
    expectRefused(p.all(), c.message);
  }
}

// One entity holding the named components (in type order, each element of 36
// zero bytes as Health's and Transform's are), in a class of its own.
Bytes one_entity_record(const std::vector<const char*>& names) {
  const Parts p;
  ByteWriter w;
  w.u8(uint8_t(names.size()));
  for (const char* n : names) w.shortStr(n);
  w.u32(1).u8(uint8_t(names.size()));
  for (size_t i = 0; i < names.size(); i++) w.u8(uint8_t(i));
  w.u32(1).u32(50);
  for (size_t i = 0; i < names.size(); i++) w.u32(0);
  w.bytes(p.globals);
  for (size_t i = 0; i < names.size(); i++) w.u32(1).bytes(Bytes(36, 0));
  return w.bytes(p.states).b;
}

GameObjClass class_of(uint64_t bits) {
  GameObjClass c;
  c.createFromBits(bits);
  return c;
}

bool class_exists(uint64_t bits) {
  for (uint32_t i = 0; i < GameObjWorldState::numClasses.load(); i++)
    if (GameObjWorldState::classes[i] == class_of(bits)) return true;
  return false;
}

// The process-wide class table filled to one below its limit: a record needing
// that one class loads; then one needing one more is refused whole.
TEST_F(DamagedRecordTest, ClassesThatExactlyFillTheTableLoadOneMoreIsRefused) {
  const std::vector<std::vector<const char*>> candidates = {{"Transform"}, {"Health"}, {"Health", "Transform"}};
  std::vector<Bytes> fresh;  // records whose class is not in the table yet
  uint64_t used = 0;
  for (const auto& names : candidates) {
    uint64_t bits = 0;
    for (const char* n : names) bits |= uint64_t(1) << find_component(n);
    used |= bits;
    if (!class_exists(bits)) fresh.push_back(one_entity_record(names));
  }
  ASSERT_GE(fresh.size(), 2u) << "the class table is process-wide and earlier tests filled it: run this test in a "
                                  "process of its own, as ctest does";
  std::vector<int> others;
  for (int t = 0; t < NUM_GAMEOBJ_COMPONENTS; t++)
    if (!(used >> t & 1)) others.push_back(t);
  const uint32_t max = GameObjWorldState::MAX_CLASSES;
  for (uint64_t k = 1; GameObjWorldState::numClasses.load() < max - 1; k++) {
    uint64_t bits = 0;
    for (size_t j = 0; j < others.size(); j++)
      if (k >> j & 1) bits |= uint64_t(1) << others[j];
    GameObjWorldState::addClass(class_of(bits));
  }
  GameObjWorldState s(nullptr);
  load(s, fresh[0]);
  EXPECT_EQ(s.entityMap.size(), 1u);
  EXPECT_EQ(GameObjWorldState::numClasses.load(), max);
  classes = max;
  expectRefused(fresh[1], "the record's entity classes do not fit: 1024 exist, 1 more needed");
}

TEST_F(DamagedRecordTest, TruncationAtEveryByteIsRefused) {
  Bytes full = Parts().all();
  for (size_t n = 0; n < full.size(); n++) {
    SCOPED_TRACE(n);
    expectRefused(Bytes(full.begin(), full.begin() + long(n)), "");
  }
}

// Records of single components that a save can damage.
TEST_F(WorldSaveTest, DamagedComponentRecordsAreRefused) {
  ByteWriter deep;
  for (int i = 0; i < 70; i++) deep.shortStr("Seq").u32(1);
  deep.shortStr("Flock");
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
    void (*read)(InputStream&);
  };
  const Case cases[] = {
      {"33 perception events", ByteWriter().raw(-2.0f).u32(33).b, "perception event count 33 above 32",
       [](InputStream& in) {
         Perception p;
         deserialize(p, in);
       }},
      {"a lower-case tag", ByteWriter().shortStr("par").u32(0).b, "unknown Behavior class par",
       [](InputStream& in) {
         Behavior b;
         deserialize(b, in);
       }},
      {"more children than bytes", ByteWriter().shortStr("Seq").u32(3).u32(0).u32(0).b,
       "behaviour child count 3 exceeds the 8 bytes left",
       [](InputStream& in) {
         Behavior b;
         deserialize(b, in);
       }},
      {"a tree too deep", deep.b, "behaviour tree nested deeper than 64 levels",
       [](InputStream& in) {
         Behavior b;
         deserialize(b, in);
       }},
      {"an unknown IK class", ByteWriter().shortStr("IKNope").b, "unknown IK class IKNope",
       [](InputStream& in) {
         IKSolver s;
         deserialize(s, in);
       }},
      {"a huge id list", ByteWriter().u32(0).u32(0).u32(1000).b, "id count 1000 exceeds the 0 bytes left",
       [](InputStream& in) {
         CasterSpells c;
         deserialize(c, in);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemInputStream in(c.bytes.data(), int(c.bytes.size()));
    try {
      c.read(in);
      ADD_FAILURE() << "no error";
    } catch (const InputStream::Exception& e) {
      EXPECT_EQ(std::string(e.message), c.message);
    }
  }
}

// A save that fails part-way leaves no stale references for the next one.
TEST_F(WorldSaveTest, FailedSavesEndTheirScriptDataPass) {
  GameObjWorldState s(nullptr);
  Bytes fresh = save(s);
  ASSERT_TRUE(run("bad <- {shared = saved, f = function() {}};"));
  struct Case {
    const char* globals;
    const char* message;
  };
  const Case cases[] = {{"5", "Error getting script data to save"}, {"bad", "Cannot find Squirrel function name"}};
  for (const Case& c : cases) {
    savegame_globals = eval(c.globals);
    try {
      save(s);
      ADD_FAILURE() << c.globals;
    } catch (const OutputStream::Exception& e) {
      EXPECT_EQ(std::string(e.message), c.message);
    }
    EXPECT_EQ(script_data_objects.size(), 0);
  }
  savegame_globals = eval("saved");
  EXPECT_EQ(save(s), fresh);
}

// A script may queue an object, or a removal, and save the game in the same
// call: the save fails with its message and the queues stay for their step.
TEST_F(WorldSaveTest, ObjectsWaitingInTheQueuesFailTheSave) {
  GameObjWorldState s(nullptr);
  GameObjId kept = add_entity(s, [](GameObj& b) { b.compHealth = new Health; });
  struct Case {
    const char* name;
    void (*queue)(GameObjWorldState&, GameObjId);
  } cases[] = {
      {"an addition",
       [](GameObjWorldState& st, GameObjId) {
         GameObj b;
         b.compHealth = new Health;
         st.addLater(&b);
       }},
      {"a removal", [](GameObjWorldState& st, GameObjId id) { st.removeLater(id); }},
  };
  for (const Case& c : cases) {
    c.queue(s, kept);
    try {
      save(s);
      ADD_FAILURE() << c.name;
    } catch (const OutputStream::Exception& e) {
      EXPECT_EQ(std::string(e.message), "objects are waiting to be added or removed") << c.name;
    }
    EXPECT_EQ(s.toAdd.num + s.toRemove.num, 1) << c.name;
    s.addScheduled();
    s.removeScheduled();
    EXPECT_NO_THROW(save(s)) << c.name;
  }
  EXPECT_FALSE(s.hasEntity(kept));
}

}  // namespace
