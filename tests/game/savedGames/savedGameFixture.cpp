/*
 * Stands in for the game module behind the saved game tests: it fills gameobj_func_table with
 * small doubles, writes one script for the modes and resets the shared globals around each test.
 * SetUp must run before startGame, which opens the script and then makes a world through that
 * table. Terrain blocks come from the fixture's own list, so they outlive the worlds that use
 * them. The remaining helpers read and write slot files as raw bytes, so tests can compare whole
 * slots before and after a call.
 */
#include "savedGameFixture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>

#include "gameModes.h"
#include "gameplayModes.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "hmData.h"
#include "misc/qy_messages.h"
#include "mtask/multiTask.h"
#include "pcloud.h"
#include "savedGames.h"
#include "sky.h"
#include "standIn.h"
#include "universe.h"
#include "worldScriptHost.h"

namespace {

// Points at the running test's `made` list, which owns the blocks; null between tests, so a block
// can only be allocated between SetUp and TearDown.
std::vector<std::unique_ptr<EarthseaData>>* blocks = nullptr;
GameObjWorld* world = nullptr;
// Not reset between tests: compare two readings rather than expect an absolute count.
std::atomic<int> worlds_made{0};
bool used_blocks = false;

EarthseaData* alloc_block() {
  blocks->push_back(std::make_unique<EarthseaData>());
  // As a block the module kept from an older world would: every byte in use.
  if (used_blocks) memset(static_cast<void*>(blocks->back().get()), 0xA5, sizeof(EarthseaData));
  return blocks->back().get();
}
void new_world() {
  worlds_made++;
  delete world;
  world = new GameObjWorld;
  cur_state = new GameObjWorldState(world);
  world->addState(cur_state);
  new_state = render_state_0 = render_state_1 = nullptr;
}
// Clones only the hmap layer into the new state's block. Tests that compare water or surface after
// a step install their own graph.
MultiTask* step_graph() {
  return new FuncTask("clone", [](FuncTask*) {
    new_state = new GameObjWorldState(*cur_state);
    world->addState(new_state);
    memcpy(new_state->getEarthsea()->data->hmap, cur_state->getEarthsea()->data->hmap, sizeof(float) * HMAP_CELLS);
    return MultiTask::KILL;
  });
}
void add_remove_nothing(GameObjWorldState*) {}
// removeLater alone: its queue shows which state a script's world_state named.
void bind_world_state_class(SQVM* vm) {
  sqbind::ClassBinder<GameObjWorldState>(vm, "GameObjWorldState", nullptr)
      .method(&GameObjWorldState::removeLater, "removeLater");
}

// The mode flags are worked out from game_mode_id as the script runs: "explore" gives hasUniverse
// true and noSavedGame false, "sandbox" gives false for both. The counters restart at 0 whenever
// the script is run afresh.
const char* const mode_script = R"(
game_mode_info <- { title = "T", hasUniverse = game_mode_id == "explore", noSavedGame = game_mode_id == "arena" }
entered <- 0
exited <- 0
generated <- 0
function generate_world(name) { ::generated++ }
function generate_universe() { return { enteredWorld = -1, worlds = [{ id = 0 }, { id = 1 }] } }
function get_savegame_globals() { return { kept = 7 } }
function enter_world() { ::entered++ }
function exit_world() { ::exited++ }
)";

class TaskSystem : public ::testing::Environment {
 public:
  void SetUp() override { init_multi_task(2); }
  void TearDown() override { close_multi_task(); }
};
// Registered during static initialisation, so the tasks start once before the first test;
// googletest owns and deletes the object.
const auto* task_system = ::testing::AddGlobalTestEnvironment(new TaskSystem);

}  // namespace

void SavedGameFixture::SetUp() {
  PhysfsScratch::SetUp();
  blocks = &made;
  used_blocks = false;
  gameobj_func_table.alloc_earthsea = alloc_block;
  gameobj_func_table.new_gameobj_world = new_world;
  gameobj_func_table.update_gameobj = step_graph;
  gameobj_func_table.add_remove_objects = add_remove_nothing;
  gameobj_func_table.bind_gameobj = bind_world_state_class;
  gameobj_func_table.save_generated_pclouds = stand_in::save_generated_pclouds;
  // The folder has to come first, since an ofstream creates files but no folders.
  std::filesystem::create_directories(dir / "gen");
  std::ofstream(dir / "gen/main.nut") << mode_script;
  std::ofstream(dir / "gen/palettes.csv") << "name,ground\nmeadow,0x10\n";
  init_scratch_vm();
  set_error_message(nullptr);
  cur_game_slot = -1;
  sky_name[0] = 0;
}

void SavedGameFixture::TearDown() {
  close_world_script();
  close_scratch_vm();
  delete world;
  world = nullptr;
  cur_state = new_state = render_state_0 = render_state_1 = nullptr;
  gameobj_func_table = GameObjFuncTable{};
  // The pool holds bare pointers to blocks that die with the fixture's list; one left here would
  // dangle in the next test. It is cleared after the world is deleted, as deleted states hand
  // their blocks to it.
  earthsea_pool.clear();
  free_all_pclouds();
  blocks = nullptr;
  cur_game_slot = -1;
  cur_game_mode = nullptr;
  set_error_message(nullptr);
  PhysfsScratch::TearDown();
}

void SavedGameFixture::handOutUsedBlocks() { used_blocks = true; }

void SavedGameFixture::startGame(const char* mode, int slot, const char* name) {
  init_world_script(mode);
  cur_game_info = sqbind::create_table(scratch_vm, 2);
  cur_game_info.setSlot("name", name);
  cur_game_info.setSlot("mode", mode);
  cur_game_slot = slot;
  slot_holds_older_game = false;  // as for a game loaded from the slot
  newWorld();
}

// Needs startGame first, because the table lives in the world script's VM, unlike cur_game_info.
// `entered` is stored unchecked, -1 meaning between worlds.
void SavedGameFixture::makeUniverse(int entered, int worlds) {
  SQVM* vm = world_script_host.getVM();
  universe = sqbind::create_table(vm, 2);
  universe.setSlot("enteredWorld", entered);
  sqbind::SqObject list = sqbind::create_array(vm, 0);
  for (int i = 0; i < worlds; i++) {
    sqbind::SqObject w = sqbind::create_table(vm, 1);
    w.setSlot("id", i);
    append_to_script_array(vm, list, w);
  }
  universe.setSlot("worlds", list);
  fetch_universe_data();
}

// Made whole, as a world read from its file is: no failed generation before
// it counts for it.
void SavedGameFixture::newWorld() {
  gameobj_func_table.new_gameobj_world();
  world_generation_failed = false;
}

int SavedGameFixture::worldsMade() const { return worlds_made; }

int SavedGameFixture::worldGlobal(const char* name) {
  SQVM* vm = world_script_host.getVM();
  sqbind::SqObject root;
  sq_pushroottable(vm);
  // Takes hold of the root table before the pop, which leaves the VM's stack as it was.
  root = sqbind::SqObject(vm, -1);
  sq_poptop(vm);
  return root.has(name) ? root.getSlot<int>(name) : -1;
}

std::filesystem::path SavedGameFixture::slotFile(int slot, const char* file) const {
  return dir / "saves" / std::to_string(slot) / file;
}

// A missing file reads as an empty string, so check existence separately where that matters.
std::string SavedGameFixture::readFile(const std::filesystem::path& p) const {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Replaces the whole file; its folder must already exist.
void SavedGameFixture::writeFile(const std::filesystem::path& p, const std::string& bytes) const {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::pair<std::string, std::string>> SavedGameFixture::allFiles() const {
  std::vector<std::pair<std::string, std::string>> files;
  if (!std::filesystem::exists(dir / "saves")) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "saves"))
    if (e.is_regular_file()) files.emplace_back(std::filesystem::relative(e.path(), dir).string(), readFile(e.path()));
  // Directory iteration has no set order; sorting lets two listings be compared with ==.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::pair<std::string, std::string>> SavedGameFixture::filesOf(int slot) const {
  std::vector<std::pair<std::string, std::string>> files;
  // The closing slash keeps slot 1 from matching "saves/12/info".
  std::string folder = "saves/" + std::to_string(slot) + "/";
  for (auto& f : allFiles())
    if (f.first.rfind(folder, 0) == 0) files.push_back(f);
  return files;
}

std::string SavedGameFixture::errorBar() const {
  // Held until the returned copy is made, as other threads may set the message.
  std::lock_guard lock(error_message_mutex);
  return error_message_text.num ? std::string(error_message_text.data) : std::string();
}
