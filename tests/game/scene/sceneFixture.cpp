/*
 * Runs scene updates on a world owned by the test, with the game object update replaced by a task
 * that clones the current state. SetUp resets the shared globals, startWorld supplies the first
 * state, and step starts one update and waits for it. Worker threads are kept across suites and
 * closed when the whole run ends.
 */
#include "sceneFixture.h"

#include <cstring>

#include "freeCamera.h"
#include "gameKeys.h"
#include "gameModes.h"
#include "moduleState.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "input.h"
#include "keyBindings.h"
#include "loadingScreen.h"
#include "sceneDoubles.h"
#include "stepDriver.h"
#include "window.h"

// clone_step takes no arguments, so it reaches the running test's world through this pointer.
WorldDouble* world_double;

namespace {
// cur_state is read when the task runs, so it must be set by then. Time advances on the copy only.
MultiTask* clone_step() {
  return new FuncTask("clone double", [](FuncTask*) {
    new_state = new GameObjWorldState(*cur_state);
    world_double->world.addState(new_state);
    new_state->stateInfo.time++;
    world_double->steps++;
    return MultiTask::KILL;
  });
}
}  // namespace

float lane_of(__m128 v, int i) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return f[i];
}

namespace {
// The workers stop before the program's statics go.
struct TaskSystem : ::testing::Environment {
  void TearDown() override {
    // A default thread id is taken to mean the task system never started, so there is nothing to
    // close.
    if (main_thread_id != std::thread::id()) close_multi_task();
  }
};
const auto* task_system = ::testing::AddGlobalTestEnvironment(new TaskSystem);
}  // namespace

void SceneTest::SetUpTestSuite() {
  if (main_thread_id == std::thread::id()) init_multi_task(3);
}

void SceneTest::SetUp() {
  world_double = &world;
  gameobj_func_table = GameObjFuncTable();
  // Must follow the table reset, which would wipe it.
  gameobj_func_table.update_gameobj = clone_step;
  cur_game_mode = nullptr;
  cur_state = new_state = render_state_0 = render_state_1 = nullptr;
  show_loading_screen = loading_bg_grabbed = false;
  game_paused = false;
  local_player = GameObjId();
  spells_ui_active = false;
  spell_selection_input = -1;
  isAppActive = true;
  memset(key_table, 0, sizeof key_table);
  for (int b = 0; b < NUM_BUTTONS; b++) button_keys[b] = button_info[b].defaultKey;
  for (int vk = 0; vk < 256; vk++) win_set_key_down(vk, false);
  set_camera_pos(make_vec4(0, 0, 0, 1));
  reset_fly_control();
  scene_doubles = SceneDoubleCalls();
}

void SceneTest::TearDown() {
  // A failed assertion returns here, so states are not deleted while an update is still pending.
  ASSERT_EQ(end_update_task.load(), nullptr);
  cur_game_mode = nullptr;
  clearWorld();
}

void SceneTest::clearWorld() {
  while (world.world.states.num) delete world.world.states[0];
  // These may point at states just deleted.
  cur_state = new_state = render_state_0 = render_state_1 = nullptr;
  world.steps = 0;
}

GameObjWorldState* SceneTest::startWorld(__m128 playerPos, __m128 playerVel) {
  auto* s = new GameObjWorldState(&world.world);
  world.world.addState(s);
  GameObj b;
  b.compTransform = new Transform;
  b.compTransform->pos = playerPos;
  b.compMoving = new Moving;
  b.compMoving->vel = playerVel;
  b.compPlayerInput = new PlayerInput;
  // The id comes from the object add returns, not from the local b.
  local_player_id = s->add(&b).getId();
  local_player = local_player_id;
  cur_state = render_state_1 = s;
  return s;
}

void SceneTest::step() {
  start_scene_update(0.05f);
  wait_for_scene_update();
}
