// A world-script VM with the save hook's double, terrain blocks for new
// states, and helpers to build, save and load states.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "buildingTables.h"
#include "entityIdRemap.h"
#include "gen/gameobjFuncTable.h"
#include "scriptData.h"
#include "smallTerrainStreams.h"
#include "testTerrainBlocks.h"
#include "sqioFixture.h"
#include "squirrel/sqbind_vec4f.h"
#include "worldScriptVm.h"
#include "worldStateSave.h"

// What the double of the world script's hook returns.
inline sqbind::SqObject savegame_globals;

// Little-endian bytes of a record, as the tests expect them.
struct ByteWriter {
  Bytes b;
  template <class T>
  ByteWriter& raw(const T& v) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof(T));
    return *this;
  }
  ByteWriter& u8(uint8_t v) { return raw(v); }
  ByteWriter& u32(uint32_t v) { return raw(v); }
  ByteWriter& shortStr(const std::string& s) {
    u8(uint8_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  ByteWriter& longStr(const std::string& s) {
    u32(uint32_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  ByteWriter& bytes(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// With QY_WORLDSAVE_SEEDS naming a folder, the round-trip tests leave their
// records there, as seeds for the reader's fuzz target.
inline void keep_seed(std::string name, const Bytes& b) {
  const char* dir = getenv("QY_WORLDSAVE_SEEDS");
  if (!dir) return;
  for (char& c : name)
    if (c == ' ') c = '-';
  std::ofstream(std::string(dir) + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

class WorldSaveTest : public SqioTest {
 protected:
  void SetUp() override {
    SqioTest::SetUp();
    bind_vec4f(vm);
    set_world_script_vm(vm);
    gameobj_func_table.alloc_earthsea = &new_test_block;
    ASSERT_TRUE(run("saved <- {answer = 42};"));
    savegame_globals = eval("saved");
    HeightmapRenderer::building_tiles.clear();
    HeightmapRenderer::building_textures.clear();
  }
  void TearDown() override {
    abandon_script_data_pass();
    loadedEntityMap.clear();
    savegame_globals = sqbind::SqObject();
    set_world_script_vm(nullptr);
    gameobj_func_table.alloc_earthsea = nullptr;
    for (EarthseaData* block : earthsea_pool) delete block;  // every state has handed its block back
    earthsea_pool.clear();
    SqioTest::TearDown();
  }

  // A record without its terrain layers.
  Bytes save(GameObjWorldState& s) {
    SmallTerrainOutput out;
    serialize(s, out);
    return bytes_of(out.bytes);
  }

  void load(GameObjWorldState& s, const Bytes& b) {
    SmallTerrainInput in(b.data(), int(b.size()));
    deserialize(s, in);
  }

  template <class T>
  static Bytes recordOf(const T& c) {
    MemOutputStream out;
    serialize(c, out);
    return bytes_of(out);
  }
};

// An entity made by `fill` on an empty builder, added to the state.
template <class Fill>
GameObjId add_entity(GameObjWorldState& s, Fill fill) {
  GameObj b;
  fill(b);
  return s.add(&b).getId();
}
