// Saved games: the three file layouts, the slot functions, loading into a fresh
// world with its first step, the fluid kept over trips through the world file,
// damaged slots, the atomic save and the module's generated point clouds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "gen/worldSerial.h"
#include "cloneWorldState.h"
#include "fluidSim.h"
#include "fluidWorld.h"
#include "freeCamera.h"
#include "buildingEditorMode.h"
#include "gameModes.h"
#include "gameplayModes.h"
#include "hmData.h"
#include "mtask/multiTask.h"
#include "stepDriver.h"
#include "misc/qy_messages.h"
#include "pcloud_fixtures.h"
#include "savedGameFixture.h"
#include "savedGames.h"
#include "sky.h"
#include "sqio.h"
#include "standIn.h"
#include "universe.h"
#include "worldScriptHost.h"

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

namespace {

class SavedGames : public SavedGameFixture {};

std::string hex8(const std::string& s) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < 8 && i < s.size(); i++) out += (snprintf(b, sizeof b, "%02x ", uint8_t(s[i])), b);
  return out;
}

Bytes script_string(const std::string& s) { return Bytes().u8(2).u32(uint32_t(s.size())).raw(s); }

TEST_F(SavedGames, FilesFollowTheirLayoutsByteForByte) {
  startGame("explore", 3, "unused");
  cur_game_info = sqbind::create_table(scratch_vm, 1);
  cur_game_info.setSlot("mode", "explore");
  universe = sqbind::create_table(world_script_host.getVM(), 1);
  universe.setSlot("enteredWorld", 2);
  sky_sun_dir = _mm_setr_ps(0.6f, 0.8f, 0.0f, 0.0f);
  sky_sun_cos = 0.25f;
  strcpy(sky_name, "dusk");
  freeCamHA = 1.5f, freeCamVA = -0.25f, freeCamBank = 0.125f;
  ASSERT_TRUE(save_game()) << errorBar();

  std::string info = readFile(slotFile(3, "info")), uni = readFile(slotFile(3, "uni"));
  std::string world = readFile(slotFile(3, "w002"));
  EXPECT_EQ(hex8(info), "00 04 11 13 00 22 06 20 ");
  EXPECT_EQ(info, Bytes().u32(0x13110400).u32(0x20062200).u8(6).u32(1).raw(script_string("mode").b)
                      .raw(script_string("explore").b).b);
  EXPECT_EQ(uni, Bytes().u32(0x20062200).u8(6).u32(1).raw(script_string("enteredWorld").b).u8(3).u32(2).b);
  std::string envelope = Bytes().u32(0x20121300).f32(0.6f).f32(0.8f).f32(0.0f).f32(0.0f).f32(0.25f).str("dusk")
                             .f32(1.5f).f32(-0.25f).f32(0.125f).u32(0).b;
  EXPECT_EQ(hex8(world), "00 13 12 20 9a 99 19 3f ");
  ASSERT_GT(world.size(), envelope.size());
  EXPECT_EQ(world.substr(0, envelope.size()), envelope);
}

TEST_F(SavedGames, ASavedGameLoadsIntoAFreshSteppedWorld) {
  startGame("sandbox", 4, "Sandbox game");
  strcpy(sky_name, "noon");
  freeCamHA = 0.75f;
  ASSERT_TRUE(save_game()) << errorBar();
  EXPECT_FALSE(std::filesystem::exists(slotFile(4, "uni")));  // no universe in this mode
  bool mismatch = true;
  EXPECT_STREQ(get_saved_game_name(4, mismatch), "Sandbox game");
  EXPECT_FALSE(mismatch);

  strcpy(sky_name, "other");
  freeCamHA = 0.0f;
  cur_game_slot = -1;
  const uint32_t worlds = world_serial;
  ASSERT_TRUE(load_saved_game(4)) << errorBar();
  EXPECT_EQ(world_serial, worlds + 1) << "a loaded world is a new world (the building editor lays its scheme anew)";
  EXPECT_EQ(cur_game_slot, 4);
  EXPECT_STREQ(game_mode_id.ptr(), "sandbox");
  EXPECT_STREQ(cur_game_info.getSlot<const char*>("name"), "Sandbox game");
  EXPECT_STREQ(sky_name, "noon");
  EXPECT_EQ(freeCamHA, 0.75f);
  // The loaded state is the older rendered one; its first step is current.
  ASSERT_NE(render_state_0, nullptr);
  EXPECT_NE(render_state_0, cur_state);
  EXPECT_EQ(render_state_1, cur_state);
  EXPECT_EQ(new_state, nullptr);
  EXPECT_EQ(worldGlobal("kept"), 7);  // the world script's saved globals are back
  EXPECT_EQ(errorBar(), "");
}

// The module hands out blocks that still hold an older world: a load must
// overwrite every cell, and a failed one leave the new world flat and dry.
TEST_F(SavedGames, ALoadOverwritesAUsedTerrainBlockAndAFailedOneClearsIt) {
  startGame("sandbox", 5, "Terrain");
  EarthseaData& land = *cur_state->earthsea.data;
  for (int i = 0; i < HMAP_CELLS; i++) {
    land.hmap[i] = float(i % 251);
    land.targetHmap[i] = float(i % 13);
    land.water[i].word = uint32_t(i) & 0x00FFFFFFu;
    land.water[i].flowX = int16_t(i);
    land.surface[i].color = 0xFF000000u | uint32_t(i);
    land.surface[i].topColor = uint32_t(i) * 7u;
    land.surface[i].building = i % 5 ? 0u : MARK_WATER << 24;
  }
  auto saved = std::make_unique<EarthseaData>();
  memcpy(static_cast<void*>(saved.get()), &land, sizeof(EarthseaData));
  ASSERT_TRUE(save_game()) << errorBar();

  handOutUsedBlocks();
  ASSERT_TRUE(load_saved_game(5)) << errorBar();
  const EarthseaData& loaded = *render_state_0->earthsea.data;
  EXPECT_EQ(memcmp(loaded.hmap, saved->hmap, sizeof(float) * HMAP_CELLS), 0);
  EXPECT_EQ(memcmp(loaded.targetHmap, saved->targetHmap, sizeof(float) * HMAP_CELLS), 0);
  EXPECT_EQ(memcmp(loaded.water, saved->water, sizeof(HeightmapData::Water) * HMAP_CELLS), 0);
  EXPECT_EQ(memcmp(loaded.surface, saved->surface, sizeof(HeightmapData::Surface) * HMAP_CELLS), 0);

  // Cut inside the terrain layers, after half of them went into the block.
  std::string good = readFile(slotFile(5, "world"));
  writeFile(slotFile(5, "world"), good.substr(0, good.size() / 2));
  EXPECT_FALSE(load_saved_game(5));
  EXPECT_THAT(errorBar(), StartsWith("Error loading the world:\n"));
  ASSERT_NE(cur_state, nullptr);
  EXPECT_TRUE(cur_state->entityMap.empty());
  const auto* bytes = reinterpret_cast<const unsigned char*>(cur_state->earthsea.data);
  EXPECT_EQ(std::count(bytes, bytes + sizeof(EarthseaData), 0), std::ptrdiff_t(sizeof(EarthseaData)))
      << "flat and dry, nothing of the file or the older world";
}

TEST_F(SavedGames, SaveCasesWriteWhatTheModeAndUniverseAsk) {
  startGame("arena", 1, "No saves");
  EXPECT_TRUE(save_game());
  EXPECT_FALSE(std::filesystem::exists(dir / "saves"));

  startGame("sandbox", -1, "No slot");
  EXPECT_FALSE(save_game());
  EXPECT_EQ(errorBar(), "No slot selected for the saved game");

  startGame("explore", 1, "Between worlds");
  makeUniverse(-1, 3);
  EXPECT_TRUE(save_game()) << errorBar();
  auto files = allFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].first, "saves/1/info");
  EXPECT_EQ(files[1].first, "saves/1/uni");

  cur_state = nullptr;
  universe.setSlot("enteredWorld", 0);
  EXPECT_FALSE(save_game());
  EXPECT_EQ(errorBar(), "no world state to save");
  EXPECT_FALSE(save_world("saves/1/w000"));
  EXPECT_EQ(errorBar(), "no world state to save");
  EXPECT_EQ(allFiles(), files);
}

TEST_F(SavedGames, SlotsWithOtherWordsShowTheirFlagAndRefuseToLoad) {
  startGame("explore", 5, "Old game");
  makeUniverse(-1, 1);
  ASSERT_TRUE(save_game());
  std::string info = readFile(slotFile(5, "info"));

  struct Case {
    int byte;
    const char* name;
  } cases[] = {{0, "? ? ?"}, {4, "Old game"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    std::string changed = info;
    changed[size_t(c.byte)] ^= 0x01;
    writeFile(slotFile(5, "info"), changed);
    bool mismatch = false;
    EXPECT_STREQ(get_saved_game_name(5, mismatch), c.name);
    EXPECT_TRUE(mismatch);
    EXPECT_FALSE(load_saved_game(5));
    EXPECT_EQ(errorBar(), "Error loading the game:\nUnsupported saved game version");
    EXPECT_EQ(cur_game_slot, -1);
  }
}

TEST_F(SavedGames, LoadCasesOfMissingPieces) {
  startGame("explore", 6, "Explorer");
  makeUniverse(-1, 2);
  ASSERT_TRUE(save_game());

  // An info table without "mode" opens the "story" mode.
  cur_game_info = sqbind::create_table(scratch_vm, 1);
  cur_game_info.setSlot("name", "Modeless");
  ASSERT_TRUE(save_game());
  load_saved_game(6);
  EXPECT_STREQ(game_mode_id.ptr(), "story");

  std::filesystem::remove(slotFile(6, "uni"));
  init_world_script("explore");
  cur_game_info = sqbind::create_table(scratch_vm, 1);
  cur_game_info.setSlot("mode", "explore");
  makeUniverse(-1, 2);
  cur_game_slot = 6;
  ASSERT_TRUE(save_game());
  std::filesystem::remove(slotFile(6, "uni"));
  EXPECT_FALSE(load_saved_game(6));
  EXPECT_EQ(errorBar(), "Error loading the game:\nCan't open input file");
  EXPECT_EQ(cur_game_slot, -1);

  // Without a universe a missing world file is reported too.
  startGame("sandbox", 7, "Sandbox");
  ASSERT_TRUE(save_game());
  std::filesystem::remove(slotFile(7, "world"));
  EXPECT_FALSE(load_saved_game(7));
  EXPECT_EQ(errorBar(), "Error loading the game:\nCan't open input file");

  EXPECT_FALSE(load_saved_game(-1));
  EXPECT_EQ(errorBar(), "No slot selected for loading the game");
  cur_game_slot = 7;
  set_error_message(nullptr);
  EXPECT_FALSE(load_world(-1));
  EXPECT_FALSE(load_world(12));  // no such file
  EXPECT_EQ(errorBar(), "");
  cur_game_slot = -1;
  EXPECT_FALSE(load_world(0));
}

TEST_F(SavedGames, AUniverseMustNameItsEnteredWorld) {
  struct Case {
    const char* uni;
  } cases[] = {
      {"{ worlds = [{}], enteredWorld = \"0\" }"}, {"{ worlds = [{}], enteredWorld = 1 }"},
      {"{ worlds = {}, enteredWorld = 0 }"},       {"{ enteredWorld = -1 }"},
      {"{ worlds = [{}], enteredWorld = -2 }"},    {"[1, 2]"},
      {"{ worlds = [], enteredWorld = -1 }"},  // its screen would be empty and silent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uni);
    startGame("explore", 8, "Explorer");
    SQVM* vm = world_script_host.getVM();
    std::string code = std::string("return ") + c.uni;
    ASSERT_TRUE(sqbind::compile_buffer(vm, code.data(), int(code.size()), "uni"));
    sq_pushroottable(vm);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQTrue)));
    universe = sqbind::SqObject(vm, -1);
    sq_pop(vm, 2);
    // Written by hand: a save of it would be refused for the same reason.
    PhysFSFileOutputStream out;
    PHYSFS_mkdir("saves/8");
    ASSERT_TRUE(out.open("saves/8/uni", false));
    out.put(SAVED_DATA_VERSION);
    save_data(universe, out);
    out.close();
    cur_game_info = sqbind::create_table(scratch_vm, 1);
    cur_game_info.setSlot("mode", "explore");
    ASSERT_TRUE(out.open("saves/8/info", false));
    out.put(SAVED_INFO_MAGIC);
    out.put(SAVED_DATA_VERSION);
    save_data(cur_game_info, out);
    out.close();
    EXPECT_FALSE(load_saved_game(8));
    EXPECT_THAT(errorBar(), StartsWith("Error loading the game:\n"));
    EXPECT_EQ(cur_game_slot, -1);
  }
}

TEST_F(SavedGames, ErasingLeavesAnEmptySlotWithNoWorld) {
  startGame("explore", 2, "Explorer");
  makeUniverse(0, 2);
  ASSERT_TRUE(save_game());
  writeFile(slotFile(2, "world"), "a world of a game without a universe");
  writeFile(slotFile(2, "w999"), "last");
  std::filesystem::create_directories(slotFile(3, "world").parent_path());
  writeFile(slotFile(3, "world"), "another slot's");
  EXPECT_TRUE(erase_saved_game(2));
  auto files = allFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].first, "saves/3/world") << "only the erased slot's files go";
  bool mismatch = true;
  EXPECT_STREQ(get_saved_game_name(2, mismatch), "");
  EXPECT_FALSE(mismatch);
  EXPECT_FALSE(load_saved_game(2));
  EXPECT_FALSE(erase_saved_game(-1));
  EXPECT_EQ(errorBar(), "No slot selected for erasing the saved game");
  EXPECT_STREQ(get_saved_game_name(-1, mismatch), "");
}

TEST_F(SavedGames, TheFolderIsTheWriteFoldersSaves) {
  EXPECT_EQ(std::string(get_saved_games_folder()), (dir / "saves").string());
  EXPECT_STREQ(saved_game_path(12, "w003"), "saves/12/w003");
}

// A start refused for its slot names the slots that hold a game: those with
// an "info" file (damaged or not, as a load of them says why), in order of
// number; a folder by another name is no slot.
TEST_F(SavedGames, TheSlotsThereAreAreThoseWithAnInfoFile) {
  char text[1024];
  EXPECT_STREQ(with_saved_game_slots(text, "Why"), "Why; no slot holds a saved game");
  const struct {
    std::string folder, file;
  } files[] = {{"12", "info"}, {"3", "info"}, {"03", "info"}, {"2", "world"}, {"007", "info"}, {"abc", "info"},
               {"-1", "info"}, {"0", "info"}, {"9999999999", "info"}};
  for (const auto& f : files) {
    std::filesystem::create_directories(dir / "saves" / f.folder);
    writeFile(dir / "saves" / f.folder / f.file, "damaged");
  }
  std::filesystem::create_directories(dir / "saves" / "5" / "info");
  EXPECT_STREQ(with_saved_game_slots(text, "No saved game in slot 4"),
               "No saved game in slot 4; the saved games are in slots: 0 3 12");
}

// Each damaged file fails its load with its message; nothing is written, so
// every file of every slot stays as it was.
TEST_F(SavedGames, DamagedSlotsFailCleanly) {
  startGame("explore", 1, "Explorer");
  makeUniverse(-1, 1);
  ASSERT_TRUE(save_game());
  startGame("sandbox", 2, "Sandbox");
  ASSERT_TRUE(save_game());
  const auto saved = allFiles();
  int worldSize = int(readFile(slotFile(2, "world")).size());

  struct Case {
    int slot;
    const char* file;
    bool cut;  // else flip the byte's bits
    int at;
    const char* message;  // the start of the error bar
  } cases[] = {
      {1, "info", true, 6, "Error loading the game:\n"},
      {1, "info", true, 12, "Error loading the game:\n"},
      {1, "info", false, 8, "Error loading the game:\n"},
      {1, "info", false, 9, "Error loading the game:\n"},
      {1, "uni", true, 2, "Error loading the game:\n"},
      {1, "uni", true, 20, "Error loading the game:\n"},
      {1, "uni", false, 4, "Error loading the game:\n"},
      {2, "world", false, 0, "Error loading the world:\nUnsupported saved game version (at 0)"},
      {2, "world", true, 30, "Error loading the world:\n"},
      {2, "world", false, 24, "Error loading the world:\n"},  // the sky name's length
      {2, "world", false, 40, "Error loading the world:\ntoo many point clouds (at 25)"},
      {2, "world", true, 60, "Error loading the world:\n"},
      {2, "world", true, worldSize / 2, "Error loading the world:\n"},
      {2, "world", true, worldSize - 1, "Error loading the world:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.cut ? "cut at " : "flipped at ") + std::to_string(c.at));
    std::filesystem::path p = slotFile(c.slot, c.file);
    std::string good = readFile(p), bad = good;
    if (c.cut) bad.resize(size_t(c.at));
    else bad[size_t(c.at)] ^= 0xFF;
    writeFile(p, bad);
    EXPECT_FALSE(load_saved_game(c.slot));
    EXPECT_THAT(errorBar(), StartsWith(c.message));
    if (std::string(c.file) == "world") {
      EXPECT_THAT(errorBar(), MatchesRegex("(.|\n)*\\(at [0-9A-F]+\\)"));
    }
    EXPECT_EQ(cur_game_slot, -1);
    writeFile(p, good);
    EXPECT_EQ(allFiles(), saved);
  }
}

void failing_pclouds(GameObjWorldState*, OutputStream& out) { throw OutputStream::Exception("disk full", out.tell()); }

TEST_F(SavedGames, AFailedSaveKeepsTheOldSaveWhole) {
  startGame("explore", 3, "First");
  makeUniverse(1, 2);
  ASSERT_TRUE(save_game());
  const auto saved = allFiles();
  ASSERT_EQ(saved.size(), 3u);

  cur_game_info.setSlot("name", "Second");
  gameobj_func_table.save_generated_pclouds = failing_pclouds;
  EXPECT_FALSE(save_game());
  EXPECT_EQ(errorBar(), "Error saving the world:\ndisk full");
  EXPECT_EQ(allFiles(), saved);  // no temporaries either
  EXPECT_FALSE(save_world("saves/3/w001"));
  EXPECT_EQ(allFiles(), saved);

  gameobj_func_table.save_generated_pclouds = stand_in::save_generated_pclouds;
  universe.setSlot("enteredWorld", 1000);
  EXPECT_FALSE(save_game());
  EXPECT_EQ(errorBar(), "Error saving the game:\nworld index above 999");
  EXPECT_EQ(allFiles(), saved);

  universe.setSlot("enteredWorld", 1);
  EXPECT_TRUE(save_game());
  bool mismatch;
  EXPECT_STREQ(get_saved_game_name(3, mismatch), "Second");
}

// A save killed half-way leaves its temporaries in the slot. The next save or
// load of that slot removes them, and only them: files of other names, a
// folder of a temporary's name and other slots stay.
TEST_F(SavedGames, TheNextSaveOrLoadOfASlotRemovesAnInterruptedSavesTemporaries) {
  struct Case {
    const char* what;
    bool (*next)();
  } cases[] = {
      {"save", [] { return save_game(); }},
      {"load", [] { return load_saved_game(3); }},
  };
  const char* leftovers[] = {"info.tmp", "uni.tmp", "world.tmp", "w000.tmp", "w003.tmp", "w999.tmp"};
  const char* others[] = {"notes.tmp", "w03.tmp", "w0003.tmp", "wabc.tmp", "w00x.tmp",
                          "info.tmp.tmp", "uni.bak", "w003.bad"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startGame("explore", 3, "Killed");
    makeUniverse(1, 2);
    ASSERT_TRUE(save_game()) << errorBar();
    for (const char* name : leftovers) writeFile(slotFile(3, name), "half");
    for (const char* name : others) writeFile(slotFile(3, name), "mine");
    std::filesystem::create_directories(slotFile(4, ""));
    writeFile(slotFile(4, "w003.tmp"), "other slot");
    std::filesystem::create_directories(slotFile(3, "w004.tmp"));
    EXPECT_TRUE(c.next()) << errorBar();
    for (const char* name : leftovers) EXPECT_FALSE(std::filesystem::exists(slotFile(3, name))) << name;
    for (const char* name : others) EXPECT_EQ(readFile(slotFile(3, name)), "mine") << name;
    EXPECT_EQ(readFile(slotFile(4, "w003.tmp")), "other slot");
    EXPECT_TRUE(std::filesystem::is_directory(slotFile(3, "w004.tmp")));
    std::filesystem::remove_all(dir / "saves");
  }
}

// The program's clone as far as the terrain goes: every layer into the new
// state's block, which the terrain's functions address from then on.
MultiTask* clone_with_terrain() {
  return new FuncTask("clone with terrain", [](FuncTask*) {
    new_state = new GameObjWorldState(*cur_state);
    new_state->world->addState(new_state);
    *new_state->earthsea.data = *cur_state->earthsea.data;
    HeightmapData::setBlock(new_state->earthsea.data);
    return MultiTask::KILL;
  });
}

// The terrain's functions address the block they did before, whatever a test pointed them at.
struct TerrainPointersKept {
  float *land = HeightmapData::hmap, *target = HeightmapData::target_hmap;
  HeightmapData::Water (*water)[HMAP_SIZE] = HeightmapData::water;
  HeightmapData::Surface* surface = HeightmapData::surface;
  ~TerrainPointersKept() {
    HeightmapData::hmap = land, HeightmapData::target_hmap = target;
    HeightmapData::water = water, HeightmapData::surface = surface;
  }
};

bool same_layers(const EarthseaData& a, const EarthseaData& b) {
  return !memcmp(a.hmap, b.hmap, sizeof(float) * HMAP_CELLS) &&
         !memcmp(a.targetHmap, b.targetHmap, sizeof(float) * HMAP_CELLS) &&
         !memcmp(a.water, b.water, sizeof(HeightmapData::Water) * HMAP_CELLS) &&
         !memcmp(a.surface, b.surface, sizeof(HeightmapData::Surface) * HMAP_CELLS);
}

// A sea by the world's origin, where the building editor lays its scheme: the
// editor drains it while it runs, and a save after it was left writes the
// world as it was entered, which loads back cell for cell.
TEST_F(SavedGames, ASaveAfterTheBuildingEditorWritesTheWorldItWasEnteredOn) {
  TerrainPointersKept kept;
  gameobj_func_table.update_gameobj = clone_with_terrain;
  startGame("sandbox", 2, "By the sea");
  EarthseaData& land = *cur_state->earthsea.data;
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      const int i = hmap_index(x, z);
      const bool sea = (x + 64) % HMAP_SIZE < 128;
      land.hmap[i] = land.targetHmap[i] = sea ? -2.0f - float(i % 3) : 5.0f + float(i % 7);
      land.water[i] = HeightmapData::Water{};
      land.water[i].setDepth(sea ? 5 * 8192 + i % 8192 : 0);
      land.water[i].setFoam(uint32_t(i % 4));
      land.surface[i].color = 0xFF000000u | uint32_t(i);
      land.surface[i].topColor = uint32_t(i % 3) << 24;
      land.surface[i].building = i % 17 ? 0u : (uint32_t(i % 8) | MARK_HOUSE << 24);
    }
  HeightmapData::setBlock(&land);
  auto entered = std::make_unique<EarthseaData>(land);

  set_game_mode(building_editor_mode);
  auto& editor = *static_cast<BuildingEditorMode*>(building_editor_mode);
  editor.scheme->reset(0, 0, 0, 0);
  editor.scheme->setCell(1, 1, BuildingCell(1u << 3));
  editor.rebuildWorld = true;
  for (int i = 0; i < 2; i++) start_scene_update(0.05f), wait_for_scene_update();
  ASSERT_EQ(cur_state->earthsea.data->water[hmap_index(480, 200)].depth(), 0) << "the sea drained, far from the scheme";
  set_game_mode(game_menu_mode);
  ASSERT_TRUE(save_game()) << errorBar();
  set_game_mode(nullptr);

  handOutUsedBlocks();
  ASSERT_TRUE(load_saved_game(2)) << errorBar();
  EXPECT_TRUE(same_layers(*render_state_0->earthsea.data, *entered));
}

// The module's step as far as the terrain goes: the clone moves the land into
// the new state's block, then the fluid flows from the completed state's layer.
MultiTask* clone_and_flow() {
  auto* clone = new FuncTask("clone", [](FuncTask*) {
    new_state = clone_world_state(cur_state);
    return MultiTask::KILL;
  });
  auto* flow = new SpawningTask("after clone", [](SpawningTask* self) {
    self->addSub(HeightmapData::simWater(cur_state->earthsea.data->water));
  });
  flow->addSub(clone);
  return flow;
}

// As the module hands blocks out: those of deleted states first.
EarthseaData* (*new_block)() = nullptr;
EarthseaData* pooled_block() {
  if (earthsea_pool.num == 0) return new_block();
  EarthseaData* block = earthsea_pool.back();
  earthsea_pool.erase(earthsea_pool.num - 1, 1);
  return block;
}

// A lake in a closed bowl, its shore shallow, and a lava pool on the plain
// beside it. The depths use the lowest bits of the fixed point.
void fill_lake(EarthseaData& b) {
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      const int i = hmap_index(x, z);
      const float r = std::hypot(float(x - 100), float(z - 100));
      const float ground = r < 40.0f ? 0.004f * r * r : 6.4f;
      b.hmap[i] = b.targetHmap[i] = ground;
      b.water[i] = HeightmapData::Water{};
      if (ground < 5.0f) b.water[i].setDepth(lrintf((5.0f - ground) * 8192) + i % 5);
      if (std::hypot(float(x - 300), float(z - 300)) < 6.0f) b.water[i].setDepth(-4096 - i % 3);
      b.water[i].setFoam(uint32_t(i % 256));
    }
}

int64_t water_volume(const EarthseaData& b) {
  int64_t v = 0;
  for (int i = 0; i < HMAP_CELLS; i++) v += std::max(b.water[i].depth(), 0);
  return v;
}

// FNV-1a over the fluid cells, as the world tool prints it.
uint64_t water_hash(const EarthseaData& b) {
  uint64_t h = 1469598103934665603ull;
  const auto* p = reinterpret_cast<const uint8_t*>(b.water);
  for (size_t k = 0; k < sizeof(HeightmapData::Water) * HMAP_CELLS; k++) h = (h ^ p[k]) * 1099511628211ull;
  return h;
}

// Leaving a world through the warp saves it and entering loads it, and the
// load takes the world's first step. Every load gives back the fluid cells the
// save wrote, bit for bit, and after one and after ten such trips the fluid
// lies where as many steps without a save leave it.
TEST_F(SavedGames, TripsThroughTheWorldFileKeepEveryFluidCell) {
  TerrainPointersKept kept;
  gameobj_func_table.update_gameobj = clone_and_flow;
  new_block = gameobj_func_table.alloc_earthsea;
  gameobj_func_table.alloc_earthsea = pooled_block;
  startGame("explore", 6, "Lake");
  makeUniverse(0, 1);
  fill_lake(*cur_state->earthsea.data);

  constexpr int kTrips = 10;
  std::vector<uint64_t> stepped;  // the fluid's hash and volume after each step without saving
  std::vector<int64_t> volumes;
  {
    FluidWorld unsaved;
    memcpy(static_cast<void*>(unsaved.cur.get()), cur_state->earthsea.data, sizeof(EarthseaData));
    for (int s = 0; s < kTrips; s++) {
      unsaved.step();
      stepped.push_back(water_hash(*unsaved.cur));
      volumes.push_back(water_volume(*unsaved.cur));
    }
  }
  HeightmapData::setBlock(cur_state->earthsea.data);
  ASSERT_NE(stepped[0], stepped[kTrips - 1]) << "the fluid moves";

  for (int trip = 1; trip <= kTrips; trip++) {
    auto saved = std::make_unique<EarthseaData>(*cur_state->earthsea.data);
    ASSERT_TRUE(save_game()) << errorBar();
    ASSERT_TRUE(load_world(0)) << errorBar();
    const EarthseaData& loaded = *render_state_0->earthsea.data;
    ASSERT_EQ(water_hash(loaded), water_hash(*saved))
        << "trip " << trip << ": water " << water_volume(loaded) << " loaded, " << water_volume(*saved) << " saved";
    ASSERT_TRUE(same_layers(loaded, *saved)) << "trip " << trip;
    ASSERT_EQ(water_hash(*cur_state->earthsea.data), stepped[trip - 1])
        << "trip " << trip << ": water " << water_volume(*cur_state->earthsea.data) << " after the load's step, "
        << volumes[trip - 1] << " without saving";
  }
}

TEST_F(SavedGames, GeneratedCloudsTravelWithTheWorld) {
  startGame("sandbox", 9, "Clouds");
  PointCloud a, b, fromFile;
  build_cloud(a, {{0, 1, 2, 0.5f}, {3, 4, 5, 0.25f}}, false);
  build_cloud(b, {{9, 8, 7, 1.0f}}, true);
  build_cloud(fromFile, {{1, 1, 1, 1.0f}}, false);
  set_pcloud("gen_tree", &a);
  set_pcloud("gen_rock", &b);
  set_pcloud("tree.pc", &fromFile)->path = "/data/tree.pc";
  ASSERT_TRUE(save_game()) << errorBar();

  free_all_pclouds();
  ASSERT_TRUE(load_saved_game(9)) << errorBar();
  ASSERT_EQ(pcloud_registry.num, 2);
  EXPECT_STREQ(pcloud_registry[0]->name.ptr(), "gen_tree");
  EXPECT_EQ(save_bytes(*pcloud_registry[0]), save_bytes(a));
  EXPECT_STREQ(pcloud_registry[1]->name.ptr(), "gen_rock");
  EXPECT_EQ(save_bytes(*pcloud_registry[1]), save_bytes(b));

  // Saved again, the loaded clouds are written as they were.
  size_t block = 41 + 2 * (1 + 8) + save_bytes(a).size() + save_bytes(b).size();
  std::string first = readFile(slotFile(9, "world"));
  ASSERT_TRUE(save_game());
  EXPECT_EQ(readFile(slotFile(9, "world")).substr(0, block), first.substr(0, block));
}

}  // namespace
