// The viewer's step: runs started and polled, one object made per step for
// the clouds the run published, the objects turned, the free camera kept near
// the origin and the world stepped underneath.
#include "generatorViewerMode.h"

#include <cmath>
#include <mutex>

#include "d3d_render.h"
#include "debugVis.h"
#include "devtoolsConfig.h"
#include "freeCamera.h"
#include "gameKeys.h"
#include "gameplayModes.h"
#include "gen/gameobjBuilder.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "generatorNatives.h"
#include "generatorTask.h"
#include "generatorTasks.h"
#include "hmRender.h"
#include "misc/qy_random.h"
#include "sceneView.h"
#include "sky.h"
#include "stepDriver.h"
#include "viewerPcloudNames.h"
#include "window.h"

namespace {

GeneratorViewerMode generator_viewer_mode_object;

constexpr float PI = 3.14159265f;

}  // namespace

// The scene's pointer names this mode wherever this library is linked.
[[maybe_unused]] const bool generator_viewer_mode_registered =
    (generator_viewer_mode = &generator_viewer_mode_object, true);

void GeneratorViewerMode::setMessage(const char* text, float seconds) {
  message = text;
  messageTime = seconds;
}

void GeneratorViewerMode::start(GameMode*) {
  // A script chosen earlier is kept when the mode is entered again; the stored name is used only
  // when there is none.
  if (scriptName.empty()) {
    const ConfigNode* node = get_devtools_config().getNode("genViewer");
    scriptName = node ? node->getStr("scriptName", "") : "";
    if (!scriptName.empty()) {
      worldSeed = int(uint32_t(game_rnd_seed.load()));
      needRun = true;
    }
  }
  // Far below the -0.5 at which a message has faded out, so no old message shows.
  messageTime = -99.0f;
  helpOpen = false;
  reset_cam_bank();
}

void GeneratorViewerMode::startRun() {
  {
    // Names the last run left unspawned would otherwise become objects of this one. The lock ends
    // with this block, before the new task is added.
    std::lock_guard lock(viewer_pcloud_names_mutex);
    viewer_pcloud_names.clear();
  }
  if (cur_state)
    for (GameObjId id : spawned) cur_state->remove(id);
  spawned.clear();
  yOffset = 0.0f;
  set_viewer_y_offset(0.0f);
  sqbind::SqObject params = sqbind::create_table(scratch_vm, 3);
  params.setSlot("inViewer", true);
  params.setSlot("wseed", worldSeed);
  params.setSlot("seed", objectSeed);
  taskId = add_generator_task(scriptName.ptr(), params);
  needRun = false;
  running = true;
}

void GeneratorViewerMode::pollRun() {
  // 0 means still running and 1 success; any other value counts as a failure.
  int status = get_generator_task_status(taskId);
  if (status == 0) return;
  running = false;
  if (status == 1)
    setMessage("Generated!", 1.0f);
  else
    setMessage("GENERATOR FAILED!", 3.0f);
  // Read while the task still exists, and after a failure too, so the watched files are those of
  // the latest finished run.
  get_generator_task_files(taskId, watchedFiles);
  remove_generator_task(taskId);
}

// Makes at most one object per step, so three names take three steps. Names wait in the list while
// there is no world or the module has no hook for adding objects.
void GeneratorViewerMode::spawnNext() {
  std::lock_guard lock(viewer_pcloud_names_mutex);
  if (viewer_pcloud_names.empty() || !cur_state || !gameobj_func_table.add_new_gameobj) return;
  auto* obj = new GameObj;
  obj->addRigidModel()->setModel(viewer_pcloud_names[0].ptr());
  yOffset = get_viewer_y_offset();
  obj->addTransform()->pos = make_vec4(0.0f, yOffset, 0.0f, 1.0f);
  // The id is recorded before the object is handed over, so turn and the next startRun can find
  // it.
  spawned.push(obj->newId());
  gameobj_func_table.add_new_gameobj(obj);
  viewer_pcloud_names.erase(0, 1);
}

void GeneratorViewerMode::turn(float dt) {
  if (!cur_state) return;
  // At 90 degrees a second, a step of 0.5 s adds 45 degrees, about 0.785 radians. Switching the
  // rotation off returns the objects to angle 0.
  angle = rotate ? angle + speed * PI / 180.0f * dt : 0.0f;
  // A quaternion about the y axis, built from the half angle: a quarter turn gives y and w of
  // about 0.707.
  __m128 rot = make_vec4(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f));
  // All objects get the same rotation, so one spawned later lines up with the rest; those without
  // a transform are skipped.
  for (GameObjId id : spawned)
    if (Transform* t = cur_state->getGameObj(id).getTransform()) t->rot = rot;
}

void GeneratorViewerMode::update(float dt) {
  if (popupOpen) freeCam = false;
  // A request made during a run stays in needRun until that run has finished, so two runs never
  // overlap.
  if (!running && needRun && !scriptName.empty() && scratch_vm) startRun();
  if (running) pollRun();
  // Also called while the run goes on, so clouds appear as they are published.
  spawnNext();
  turn(dt);
  messageTime -= dt;
  if (gameobj_func_table.update_game_menu) gameobj_func_table.update_game_menu(dt);
  // Taken before the camera moves in this step.
  store_prev_camera_state(dt);
  if (freeCam) update_free_cam_fly(dt);
  keep_free_camera_near_origin();
  calc_free_cam_tm(&cur_view_itm, dt);
  if (!popupOpen) handle_game_keys(false);
  HeightmapRenderer::invalidate();
  update_sky(dt);
  add_step_task(new_update_world_task());
  shouldHideMouse = freeCam && !popupOpen;
  // Done last, so the checks above do not take the popup as closed until the next update.
  if (closePopup) popupOpen = closePopup = scriptsListed = false;
}

void GeneratorViewerMode::render(float t) { world_with_postfx(t); }

void GeneratorViewerMode::renderUI(float t) {
  if (gameobj_func_table.draw_game_menu) gameobj_func_table.draw_game_menu(t);
}

// A black line through the spot where the objects stand.
void GeneratorViewerMode::renderDebug() {
  draw_debug_vis_line(make_vec4(0, -100, 0, 1), make_vec4(0, 100, 0, 1), 0xFF000000, 0xFF000000);
  // The batch was already open on entry; it is ended with the line in it and then started again.
  end_draw_debug_vis();
  start_draw_debug_vis();
  set_zenable(true);
  set_blend_none();
}
