// Component records: every saved field in the byte order of the field names,
// each in its encoding, and the records the format spells out.
#include <algorithm>
#include <cstring>
#include <utility>

#include "fieldRecords.h"
#include "fmod_studio.h"
#include "windowlessInput.h"
#include "worldSaveFixture.h"

namespace {

using Fields = std::vector<std::pair<std::string, Bytes>>;

// Distinct values for every field type, and the bytes each must become.
template <class T>
  requires std::is_trivially_copyable_v<T> && (!std::is_pointer_v<T>)
void fill(T& v, int& k) {
  // Byte i is k * 7 + i, cut to eight bits: with k = 1 a float gets the bytes 7, 8, 9, 10, with k
  // = 2 it gets 14, 15, 16, 17. Neighbouring fields of one type so differ, and a swapped pair
  // shows in the record. Pointers are kept out by the constraint, so a new pointer type needs a
  // fill of its own to compile.
  uint8_t bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); i++) bytes[i] = uint8_t(k * 7 + int(i));
  memcpy(static_cast<void*>(&v), bytes, sizeof(T));
  k++;
}
// Needs its own overload, since the byte pattern above would give a bool values other than 0 and
// 1. Odd k gives true, even k false.
void fill(bool& v, int& k) { v = k++ % 2 == 1; }
// Ids start at 100 + k to fall within the range 100 to 399 that the test enters in
// loadedEntityMap.
void fill(GameObjId& v, int& k) { v = uint32_t(100 + k++); }
void fill(String& v, int& k) { v = ("text" + std::to_string(k++)).c_str(); }
// Two entries, so that both the count and the order of the list are checked: k = 1 gives 101, 102.
void fill(IdList& v, int& k) {
  v.push(uint32_t(100 + k++));
  v.push(uint32_t(100 + k++));
}
// Script values are the script-data format's (tested there): every slot null here,
// a new Behavior's table included.
void fill(ScriptSlot& v, int&) { script_release(v); }
// The three pointer fields below keep what the component's constructor gave them; their encode
// overloads state the fixed bytes expected for that.
void fill(SoundProxy*&, int&) {}
void fill(BaseBehavior*&, int&) {}
void fill(IKAction*&, int&) {}
// Writes through the pointer, so the component must have made its DebugStuffData already.
void fill(DebugStuffData*& d, int& k) {
  fill(d->debugName, k);
  d->debugVisible = false;
}
// The order of filling only decides which value each member gets; the order in the record is set
// by encode.
void fill(PercEvents& v, int& k) {
  v.resize(2);
  for (PercEvent& e : v) {
    fill(e.pos, k);
    fill(e.type, k);
    fill(e.time, k);
    fill(e.imp, k);
    fill(e.fof, k);
    fill(e.obj, k);
  }
}
void fill(IKParticles& v, int& k) {
  v.resize(2);
  for (IKParticle& p : v) {
    fill(p.pos, k);
    fill(p.vel, k);
    fill(p.obj, k);
    fill(p.key, k);
  }
}

// Plain values are their memory bytes, without a length or a tag. The overloads below win for the
// types that are written otherwise.
template <class T>
  requires std::is_trivially_copyable_v<T> && (!std::is_pointer_v<T>)
Bytes encode(const T& v) {
  return ByteWriter().raw(v).b;
}
Bytes encode(const bool& v) { return {uint8_t(v)}; }
Bytes encode(const GameObjId& v) { return ByteWriter().u32(v.id).b; }
Bytes encode(const String& v) { return ByteWriter().longStr(v.ptr()).b; }
Bytes encode(const IdList& v) {
  ByteWriter w;
  w.u32(uint32_t(v.size()));
  for (GameObjId id : v) w.u32(id.id);
  return w.b;
}
Bytes encode(const ScriptSlot&) { return {0x00}; }
Bytes encode(SoundProxy* const&) { return {0x00}; }
Bytes encode(BaseBehavior* const&) { return ByteWriter().shortStr("Seq").u32(0).b; }
// A solver without an action: a repeat of nothing, -1 iterations.
Bytes encode(IKAction* const&) { return ByteWriter().shortStr("IKRepeat").u32(0).raw(int32_t(-1)).b; }
Bytes encode(DebugStuffData* const& d) { return ByteWriter().longStr(d->debugName.ptr()).u8(d->debugVisible).b; }
// The count, then each event's members in name order: fof, imp, obj, pos, time, type.
Bytes encode(const PercEvents& v) {
  ByteWriter w;
  w.u32(uint32_t(v.size()));
  for (const PercEvent& e : v) w.raw(e.fof).raw(e.imp).u32(e.obj.id).raw(e.pos).raw(e.time).raw(e.type);
  return w.b;
}
// The members of a particle are not in name order here: obj, pos, key, vel. Only the fields of a
// component are sorted by check_record.
Bytes encode(const IKParticles& v) {
  ByteWriter w;
  w.u32(uint32_t(v.size()));
  for (const IKParticle& p : v) w.u32(p.obj.id).raw(p.pos).raw(p.key).raw(p.vel);
  return w.b;
}

// The record must be the fields sorted by name; read back into a new element
// it must write the same bytes.
template <class T>
testing::AssertionResult check_record(const T& c, Fields fields) {
  // The macros push fields in the order they are declared. Sorting compares bytes, so an
  // upper-case letter comes before any lower-case one.
  std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Bytes expected;
  for (const auto& f : fields) expected.insert(expected.end(), f.second.begin(), f.second.end());
  MemOutputStream out;
  serialize(c, out);
  if (bytes_of(out) != expected) return testing::AssertionFailure() << T::NAME << ": record differs";
  // Comparing the second record instead of the fields needs no equality operator on T. The
  // bytesLeft check below catches a reader that stops before the end of the record.
  T back;
  MemInputStream in(out.bytes.data, out.bytes.size());
  deserialize(back, in);
  MemOutputStream again;
  serialize(back, again);
  if (bytes_of(again) != expected || in.bytesLeft() != 0)
    return testing::AssertionFailure() << T::NAME << ": reads back differently";
  return testing::AssertionSuccess();
}

// C, F and E together turn each component into one lambda without captures, which converts to the
// function pointer kRecordChecks holds. C opens the body and starts k at 1 again, and E closes it.
// A component without saved fields leaves k unused.
#define QY_ORDER_C(N, ...) \
  [] {                     \
    N c;                   \
    [[maybe_unused]] int k = 1; \
    Fields fields;
// The field's s argument is pasted onto the name, so it must be SAVED or NOT_SAVED.
#define QY_ORDER_F(T, n, A, d, s, copy, acc) QY_ORDER_##s(n)
// The field is filled before it is encoded, and #n supplies the name it is sorted by.
#define QY_ORDER_SAVED(n) \
  fill(c.n, k);           \
  fields.push_back({#n, encode(c.n)});
// Adds nothing to the expected bytes, so a record that does write such a field differs and fails.
#define QY_ORDER_NOT_SAVED(n)
#define QY_ORDER_E(N)                \
  return check_record(c, fields); \
  }                                  \
  ,
testing::AssertionResult (*const kRecordChecks[])() = {
    QY_GAMEOBJ_COMPONENTS(QY_ORDER_C, QY_ORDER_F, QY_ORDER_E)};

TEST_F(WorldSaveTest, EveryRecordHoldsItsFieldsInNameOrder) {
  // Each id maps to itself, so the ids read back can equal those first written.
  for (uint32_t id = 100; id < 400; id++) loadedEntityMap[id] = id;
  for (auto check : kRecordChecks) EXPECT_TRUE(check());
  // Has to change whenever a component is added to or removed from the list.
  EXPECT_EQ(std::size(kRecordChecks), 44u);
}

TEST_F(WorldSaveTest, RecordsSpelledOutByTheFormat) {
  Transform t;
  t.pos = make_vec4(1, 2, 3, 1);
  t.rot = make_vec4(0, 0, 0, 1);
  t.scl = 2;
  Sensor sensor;
  sensor.is2D = true;
  sensor.radius = 3;
  Behavior noTree;
  // Leaves the data slot null, so the record ends in a single 0 byte.
  script_release(noTree.data);
  struct Case {
    const char* name;
    Bytes record, expected;
  };
  // Bytes(4, 0) is four zero bytes, while Bytes{0} is one and Bytes{} is none.
  const Case cases[] = {
      {"Transform: pos, rot, scl", recordOf(t), ByteWriter().raw(t.pos).raw(t.rot).raw(2.0f).b},
      {"Sensor: is2D before radius", recordOf(sensor), ByteWriter().u8(1).raw(3.0f).b},
      {"Faction with an empty name", recordOf(Faction()), Bytes(4, 0)},
      {"empty CasterSpells", recordOf(CasterSpells()), Bytes(12, 0)},
      {"Perception without events", recordOf(Perception()),
       ByteWriter().raw(-2.0f).u32(0).raw(30.0f).raw(0.5f).b},
      {"SoundSource without sound", recordOf(SoundSource()), Bytes{0}},
      {"Behavior without a tree: an empty Seq, then null data", recordOf(noTree),
       ByteWriter().shortStr("Seq").u32(0).u8(0).b},
      {"SpellObjectEffect", recordOf(SpellObjectEffect()), Bytes{}},
      {"WorldPortalEffect", recordOf(WorldPortalEffect()), Bytes{}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.record, c.expected) << c.name;
}

// The path as FMOD reports it, terminator counted; a longer path than a short
// string holds fails the save.
TEST_F(WorldSaveTest, SoundSourceWritesItsEventPath) {
  FMOD::Studio::EventDescription description;
  description.path = "event:/sound/click";
  FMOD::Studio::EventInstance instance;
  instance.description = &description;
  SoundSource source;
  source.proxyData = new SoundProxy;
  source.proxyData->instance = &instance;
  // The path has 18 characters, and the terminator makes 19.
  Bytes path = ByteWriter().u8(19).b;
  path.insert(path.end(), description.path.begin(), description.path.end());
  path.push_back(0);
  EXPECT_EQ(recordOf(source), path);

  SoundSource back;
  MemInputStream in(path.data(), int(path.size()));
  deserialize(back, in);
  ASSERT_NE(back.proxyData, nullptr);  // no sound system: a handle without an instance
  EXPECT_EQ(back.proxyData->instance, nullptr);
  EXPECT_EQ(back.proxyData->refCount, 1);

  // source still reaches this description through its instance, so its path changes too. With the
  // terminator it takes 256 bytes, one more than a one-byte length can state.
  description.path = std::string(255, 'p');
  MemOutputStream out;
  EXPECT_THROW(serialize(source, out), OutputStream::Exception);
}

TEST(FmodDescriptions, PathIsCutToTheBufferAndReportsItsWholeLength) {
  FMOD::Studio::EventDescription d;
  d.path = "event:/a";
  struct Case {
    int size;
    FMOD_RESULT result;
    const char* text;
  };
  // The path needs 9 bytes: 8 characters and the terminator. A buffer of 8 keeps 7 characters, and
  // a buffer of 1 only the terminator.
  const Case cases[] = {{256, FMOD_OK, "event:/a"}, {9, FMOD_OK, "event:/a"}, {8, FMOD_ERR_TRUNCATED, "event:/"},
                        {1, FMOD_ERR_TRUNCATED, ""}};
  for (const Case& c : cases) {
    char buf[256];
    int retrieved = 0;
    EXPECT_EQ(d.getPath(buf, c.size, &retrieved), c.result) << c.size;
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(retrieved, 9);
  }
  FMOD::Studio::EventInstance instance;
  // Starts out non-null, so the null expected below shows that the failing call clears it.
  FMOD::Studio::EventDescription* got = &d;
  EXPECT_EQ(instance.getDescription(&got), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(got, nullptr);
  instance.description = &d;
  EXPECT_EQ(instance.getDescription(&got), FMOD_OK);
  EXPECT_EQ(got, &d);
}

// A script slot reads back what it saved over either kind of stream, whether
// it held a value before or not; an empty value needs the running world
// script as any other does.
TEST_F(WorldSaveTest, ScriptSlotReadsItsSavedValue) {
  const char* values[] = {"null", "7", "\"text\"", "0.5"};
  for (const char* value : values) {
    for (const char* before : {"null", "[1]"}) {
      SCOPED_TRACE(std::string(value) + " into a slot holding " + before);
      sqbind::SqObject v = eval(value);
      ScriptSlot saved;
      // Copies the bare handle without taking a reference, so v must outlive saved.
      static_cast<SQObject&>(saved) = v.obj;
      MemOutputStream out;
      save_field(saved, out);
      abandon_script_data_pass();
      over_both_streams(bytes_of(out), [&](InputStream& in) {
        ScriptSlot back;
        sqbind::SqObject held = eval(before);
        static_cast<SQObject&>(back) = held.obj;
        // Gives back a reference of its own beside the one held has, as a slot in use would own.
        // The script_release below drops whatever back owns after the load.
        sq_addref(vm, &back);
        load_field(back, in);
        EXPECT_EQ(in.bytesLeft(), 0);
        // Compares the saved form of both, so strings and numbers are matched by value.
        EXPECT_EQ(savePlain(sqbind::SqObject(back, vm)), savePlain(v));
        script_release(back);
        abandon_script_data_pass();
      });
    }
  }
  set_world_script_vm(nullptr);
  over_both_streams(Bytes{0x00}, [&](InputStream& in) {
    ScriptSlot back;
    try {
      load_field(back, in);
      ADD_FAILURE() << "loaded without a world script";
    } catch (const InputStream::Exception& e) {
      EXPECT_STREQ(e.message, "the world script is not running");
    }
  });
  // Undoes the null set above, so that later code finds the world script's vm again.
  set_world_script_vm(vm);
}

}  // namespace
