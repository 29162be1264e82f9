// The generator viewer as the current mode under the scene's step driver, on
// the headless device with its windows driven through posted window events.
// Its generator runs are real: small scripts under "pcgen" in the scratch
// folder (the program folder), compiled and run on the task workers. Time is
// the step driver's: each step is 0.05 s, and nothing sleeps.
#include <gtest/gtest.h>
#include <imgui.h>
#include <physfs.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devTools.h"
#include "devtoolsConfig.h"
#include "fileNotify.h"
#include "freeCamera.h"
#include "gameplayModes.h"
#include "gen/gameobjFuncTable.h"
#include "generatorTasks.h"
#include "generatorViewerMode.h"
#include "imguiWindowProbe.h"
#include "imguiWindows.h"
#include "keyBindings.h"
#include "memberDevice.h"
#include "misc/qy_random.h"
#include "postedImguiFrames.h"
#include "sceneFixture.h"
#include "sceneView.h"
#include "squirrel/sqbind_core.h"
#include "viewerPcloudNames.h"

// Outside the unnamed namespace, so it has external linkage. SetUp creates the VM before a script
// can run, and TearDown closes it once the task workers are idle.
SQVM* scratch_vm = nullptr;

namespace {

// Three small clouds made through a module imported from outside "pcgen".
const char* const THREE = R"(import "gvlib/shape"
function main(table p) {
  set_viewer_y_offset(2.5)
  ball("gv_a", 0.3)
  ball("gv_b", 0.4)
  ball("gv_c", 0.5)
}
)";
// The name given to ball() is the one the cloud is published under, and the tests later find it as
// the model name of the spawned object.
const char* const SHAPE = R"(function ball(string name, float r) {
  VoxelGrowth g = VoxelGrowth(0.1)
  g.addSphere(vec4f(0.0, 0.0, 0.0, 1.0), r, null)
  g.setVoxelPCloud(name)
}
)";
const char* const ONE = "import \"gvlib/shape\"\nfunction main(table p) { ball(\"gv_one\", 0.3) }\n";

// The module's entry as the stand-in module keeps it, made immediate: the object joins cur_state.
void add_at_once(GameObj* obj) {
  cur_state->add(obj);
  // The pointer is dead once this returns. The tests reach objects through their ids instead.
  delete obj;
}

class GeneratorViewerTest : public SceneTest, protected PostedImguiFrames {
 protected:
  MemberDevice device;
  std::filesystem::path dir;
  // A reference to the one global mode object, whose state would otherwise carry over from test to
  // test, so SetUp assigns a fresh value.
  GeneratorViewerMode& mode = *static_cast<GeneratorViewerMode*>(generator_viewer_mode);

  void SetUp() override {
    SceneTest::SetUp();
    startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
    gameobj_func_table.add_new_gameobj = add_at_once;
    device.SetUp();
    // A fatal assertion inside a called function returns from that function alone, so the failure
    // has to be checked here to stop the set-up.
    ASSERT_FALSE(HasFatalFailure());
    // Set before startImgui, which sizes the window and back buffer to these values.
    sw = 1024, sh = 768;
    startImgui(device.window);
    ASSERT_FALSE(HasFatalFailure());
    dir = scratch_dir();
    // A script left from an earlier test would show up in the popup's list, which one test
    // compares exactly.
    std::filesystem::remove_all(dir / "pcgen");
    std::filesystem::create_directories(dir / "pcgen" / "sub");
    std::filesystem::create_directories(dir / "gvlib");
    write("pcgen/three.zell", THREE);
    write("pcgen/sub/one.zell", ONE);
    // This file and the next are decoys: neither may be listed, one for its extension and one for
    // that extension's case.
    write("pcgen/notes.txt", "not a script");
    write("pcgen/loud.ZELL", "the extension is matched by case");
    write("gvlib/shape.zell", SHAPE);
    scratch_vm = sqbind::create_vm(1024);
    // Without a "genViewer" node no script is remembered, so entering the mode starts no run
    // unless a test adds one.
    get_devtools_config().clear();
    mode = GeneratorViewerMode();
    std::lock_guard lock(viewer_pcloud_names_mutex);
    viewer_pcloud_names.clear();
  }
  void TearDown() override {
    // The order matters: the mode is left, then running generators are waited for and their tasks
    // removed, and the script VM closes after that.
    set_game_mode(nullptr);
    wait_for_all_generators();
    remove_finished_generator_tasks();
    sqbind::close_vm(scratch_vm);
    scratch_vm = nullptr;
    stopImgui();
    device.TearDown();
    SceneTest::TearDown();
  }
  void drawFrame() override { mode.beforeRender(); }
  // Binary mode keeps line ends as given. The temporary stream closes at the end of the statement,
  // so the file is complete when this returns.
  void write(const char* path, const char* text) { std::ofstream(dir / path, std::ios::binary) << text; }
  void tap(int button) { tapKey(button_keys[button]); }

  // Steps until the run under way has finished and its finish was seen.
  void finishRun() {
    // Waiting lets the worker finish, and the step lets the mode notice it. The bound turns a run
    // that never ends into a failed assertion instead of a hang.
    for (int i = 0; i < 1000 && mode.running; i++) {
      wait_for_all_generators();
      step();
    }
    ASSERT_FALSE(mode.running);
  }
  // Through the popup: its key, then a click on the script's line.
  void choose(const char* script) {
    tap(B_load);
    frame();  // the popup is sized to its list
    ASSERT_TRUE(mode.popupOpen);
    auto it = std::find_if(mode.scripts.begin(), mode.scripts.end(),
                           [&](const String& s) { return strcmp(s.ptr(), script) == 0; });
    ASSERT_NE(it, mode.scripts.end()) << script;
    WindowPlace popup = find_open_popup();
    ASSERT_TRUE(popup.found);
    const ImGuiStyle& s = ImGui::GetStyle();
    float line = ImGui::GetTextLineHeightWithSpacing();
    // The middle of the first list line lies below the window padding, one text line and the frame
    // padding. Each further script is one line lower: with a 13 pixel font and 4 pixels of
    // spacing, index 1 is 17 pixels below index 0.
    float y = popup.pos.y + s.WindowPadding.y + line + s.FramePadding.y + ImGui::GetFontSize() / 2 +
              float(it - mode.scripts.begin()) * line;
    click(ImVec2(popup.pos.x + s.WindowPadding.x + 20, y));
  }
  // A run of "pcgen/three" chosen and finished, its three objects made.
  void showThree() {
    set_game_mode(generator_viewer_mode);
    choose("pcgen/three");
    step();
    finishRun();
    // Objects appear one per step, so three steps are enough for three clouds even if the step
    // that ended the run made none.
    for (int i = 0; i < 3; i++) step();
    ASSERT_EQ(mode.spawned.num, 3);
  }
  __m128 rotationOf(GameObjId id) { return cur_state->getGameObj(id).getTransform()->rot; }
  bool exists(GameObjId id) { return cur_state->hasEntity(id); }
  // The centre of the side bar's line of seed buttons: row 2 below the script name and the load button.
  ImVec2 rerollButton(int row) {
    const ImGuiStyle& s = ImGui::GetStyle();
    float frameH = ImGui::GetFrameHeight();
    // With padding 8, font size 13, spacing 4 and frame height 19, row 2 gives 8 + 13 + 4 + 23 +
    // 9.5 = 57.5.
    float y = s.WindowPadding.y + ImGui::GetFontSize() + s.ItemSpacing.y + float(row - 1) * (frameH + s.ItemSpacing.y) +
              frameH / 2;
    return ImVec2(s.WindowPadding.x + 6, y);
  }
};

TEST_F(GeneratorViewerTest, WithoutARememberedScriptNothingStarts) {
  set_game_mode(generator_viewer_mode);
  frame();
  EXPECT_TRUE(find_imgui_window("GVSideBar").found);
  for (int i = 0; i < 5; i++) step();
  EXPECT_FALSE(mode.running);
  EXPECT_EQ(mode.taskId, 0);
  EXPECT_TRUE(mode.spawned.empty());
  // At -0.5 and below the message's alpha is 0, so nothing is shown.
  EXPECT_LE(mode.messageTime, -0.5f) << "no message";
}

TEST_F(GeneratorViewerTest, ThePopupListsTheScriptsBelowPcgen) {
  set_game_mode(generator_viewer_mode);
  tap(B_load);
  ASSERT_TRUE(mode.popupOpen);
  std::vector<std::string> listed;
  for (const String& s : mode.scripts) listed.push_back(s.ptr());
  // Sorted so that the comparison does not depend on the order in which the folder is read.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"pcgen/sub/one", "pcgen/three"}));
  press(int(DevKey::Escape));
  // The key press drawn in a frame just records the request; the popup closes in the next step.
  EXPECT_TRUE(mode.closePopup);
  step();
  EXPECT_FALSE(mode.popupOpen);
  EXPECT_FALSE(mode.scriptsListed) << "listed afresh next time";
}

TEST_F(GeneratorViewerTest, ChoosingAScriptLoadsRunsAndFadesTheMessage) {
  set_game_mode(generator_viewer_mode);
  choose("pcgen/three");
  EXPECT_STREQ(mode.scriptName.ptr(), "pcgen/three");
  EXPECT_STREQ(mode.message.ptr(), "Loading pcgen/three");
  // The high value keeps the message fully opaque while the run lasts, since fading begins below
  // 0.
  EXPECT_EQ(mode.messageTime, 99.0f);
  const ConfigNode* node = get_devtools_config().getNode("genViewer");
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->getStr("scriptName", ""), "pcgen/three");
  EXPECT_TRUE(devtools_config_save_requested());
  step();
  EXPECT_TRUE(mode.running);
  finishRun();
  EXPECT_STREQ(mode.message.ptr(), "Generated!");
  EXPECT_FLOAT_EQ(mode.messageTime, 0.95f) << "a second, less the step that saw the end";
  std::vector<std::string> watched;
  for (const String& f : mode.watchedFiles) watched.push_back(f.ptr());
  // Both the imported module and the script itself must be watched, or saving the module would not
  // start a new run.
  EXPECT_NE(std::find(watched.begin(), watched.end(), "gvlib/shape.zell"), watched.end());
  EXPECT_NE(std::find(watched.begin(), watched.end(), "pcgen/three.zell"), watched.end());
  for (int i = 0; i < 24; i++) step();  // 0.95 - 1.2: a quarter of a second into the fade
  frame();
  EXPECT_TRUE(find_imgui_window("GVScreenMessage").active);
  // Six more steps take 0.3 s, from -0.25 to -0.55, just past the end of the fade at -0.5.
  for (int i = 0; i < 6; i++) step();
  frame();
  EXPECT_FALSE(find_imgui_window("GVScreenMessage").active) << "gone half a second after the full view";
}

TEST_F(GeneratorViewerTest, MessageFade) {
  const struct {
    float time, alpha;
  } cases[] = {{99.0f, 1.0f}, {0.001f, 1.0f}, {0.0f, 1.0f}, {-0.25f, 0.5f}, {-0.5f, 0.0f}, {-3.0f, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(viewer_message_alpha(c.time), c.alpha, 1e-6f) << c.time;
  // Between -0.5 and 0 the fade is a smoothstep of x = 1 + 2 * time. Here x is 0.75 and the alpha
  // 0.84375, where a straight line would give 0.75; the -0.25 case cannot tell the two apart, as
  // both give 0.5.
  EXPECT_NEAR(viewer_message_alpha(-0.125f), (3 - 2 * 0.75f) * 0.75f * 0.75f, 1e-6f);
}

TEST_F(GeneratorViewerTest, ThreeCloudsMakeThreeObjectsOverThreeStepsTurningTogether) {
  set_game_mode(generator_viewer_mode);
  choose("pcgen/three");
  step();
  finishRun();
  // The step that saw the run end may already have made an object, so counting starts from
  // whatever is there.
  int made = mode.spawned.num;
  for (int i = 0; made < 3 && i < 3; i++) {
    step();
    EXPECT_EQ(mode.spawned.num, made + 1) << "one object per step";
    made = mode.spawned.num;
  }
  ASSERT_EQ(mode.spawned.num, 3);
  const char* names[3] = {"gv_a", "gv_b", "gv_c"};
  for (int i = 0; i < 3; i++) {
    GameObj_Stored o = cur_state->getGameObj(mode.spawned[i]);
    ASSERT_NE(o.getRigidModel(), nullptr);
    EXPECT_STREQ(o.getRigidModel()->modelName.ptr(), names[i]) << "publication order";
    __m128 p = o.getTransform()->pos;
    EXPECT_EQ(getx(p), 0.0f);
    EXPECT_EQ(gety(p), 2.5f) << "the generator's height";
    EXPECT_EQ(getz(p), 0.0f);
  }
  step();
  // A turn by an angle about the y axis is the quaternion (0, sin(angle / 2), 0, cos(angle / 2)),
  // hence the half.
  float half = mode.angle / 2;
  // 90 degrees a second is 4.5 degrees or about 0.0785 rad per step, so four steps give about
  // 0.314. The tolerance of 0.2 is about two and a half steps, as the number of steps spent
  // turning is not fixed.
  EXPECT_NEAR(mode.angle, 90.0f * 3.14159265f / 180.0f * 0.05f * 4, 0.2f);
  for (GameObjId id : mode.spawned) {
    __m128 r = rotationOf(id);
    EXPECT_FLOAT_EQ(gety(r), std::sin(half));
    EXPECT_FLOAT_EQ(getw(r), std::cos(half));
    EXPECT_EQ(getx(r), 0.0f);
    EXPECT_EQ(getz(r), 0.0f);
  }
}

TEST_F(GeneratorViewerTest, RotationOffUnturnsAndOnStartsFromZero) {
  showThree();
  ASSERT_GT(mode.angle, 0.0f);
  mode.rotate = false;
  step();
  EXPECT_EQ(mode.angle, 0.0f);
  for (GameObjId id : mode.spawned) EXPECT_EQ(gety(rotationOf(id)), 0.0f);
  mode.rotate = true;
  step();
  // Exactly one step's turn, about 0.0785 rad: the angle held before rotation was switched off is
  // not resumed.
  EXPECT_FLOAT_EQ(mode.angle, 90.0f * 3.14159265f / 180.0f * 0.05f);
}

TEST_F(GeneratorViewerTest, RewritingAnImportedModuleReplacesTheObjects) {
  showThree();
  // Copied because the mode's own list is refilled by the next run, while the old ids are still to
  // be checked.
  DynArray<GameObjId> old = mode.spawned;
  // The watch must exist before the file is rewritten, and changes already recorded are dropped so
  // that the loop below waits for this write.
  init_file_watch(dir.c_str());
  clear_file_changes();
  // The added script comment changes the file but not what it does, so the new run again yields
  // three objects.
  write("gvlib/shape.zell", (std::string(SHAPE) + "// saved again\n").c_str());
  for (int i = 0; i < 100 && changed_files.empty(); i++) poll_file_watchers();
  // Reads the recorded changes, so it has to come before they are cleared.
  check_generator_viewer_files();
  close_file_watchers();
  clear_file_changes();
  EXPECT_TRUE(mode.needRun);
  step();
  EXPECT_TRUE(mode.running);
  for (GameObjId id : old) EXPECT_FALSE(exists(id)) << "the old objects go when the new run starts";
  finishRun();
  for (int i = 0; i < 3; i++) step();
  EXPECT_EQ(mode.spawned.num, 3);
}

TEST_F(GeneratorViewerTest, ASeedEditedDuringARunStartsOneMore) {
  set_game_mode(generator_viewer_mode);
  choose("pcgen/three");
  step();
  ASSERT_TRUE(mode.running);
  const int first = mode.taskId;
  // The generator advances the local copy, which predicts the button's draw without using up a
  // number from the game's seed. It must be read before the click.
  uint64_t seed = game_rnd_seed.load();
  const int expected = int(RndGen::next32(seed));
  click(rerollButton(2));
  EXPECT_EQ(mode.worldSeed, expected);
  EXPECT_TRUE(mode.needRun);
  finishRun();
  // The request made during the run is kept until that run is over, and this step starts it.
  step();
  EXPECT_TRUE(mode.running);
  EXPECT_GT(mode.taskId, first);
  finishRun();
  step();
  EXPECT_FALSE(mode.running) << "one more, no other";
}

TEST_F(GeneratorViewerTest, LeavingAndEnteringAgainStartsNothing) {
  showThree();
  const int task = mode.taskId;
  set_game_mode(dev_mode);
  set_game_mode(generator_viewer_mode);
  for (int i = 0; i < 3; i++) step();
  EXPECT_FALSE(mode.running);
  EXPECT_EQ(mode.taskId, task);
  for (GameObjId id : mode.spawned) EXPECT_TRUE(exists(id)) << "the objects stay in the world";
}

TEST_F(GeneratorViewerTest, TheRememberedScriptRunsOnEntryWithTheGameSeed) {
  // Stored before the mode is entered, because entry is when the remembered name is read.
  get_devtools_config().getOrAddNode("genViewer").setStr("scriptName", "pcgen/sub/one");
  game_rnd_seed = 0x1234567887654321ull;
  set_game_mode(generator_viewer_mode);
  // The world seed is the low 32 bits of the game seed, here 0x87654321, which is negative as an
  // int.
  EXPECT_EQ(mode.worldSeed, int(0x87654321u));
  EXPECT_EQ(game_rnd_seed.load(), 0x1234567887654321ull) << "no draw";
  step();
  ASSERT_TRUE(mode.running);
  finishRun();
  step();
  ASSERT_EQ(mode.spawned.num, 1);
  EXPECT_STREQ(cur_state->getGameObj(mode.spawned[0]).getRigidModel()->modelName.ptr(), "gv_one");
}

TEST_F(GeneratorViewerTest, NamesWaitForAWorld) {
  set_game_mode(generator_viewer_mode);
  // Keeps a run from starting, so the name added by hand is the only one that can become an
  // object.
  mode.needRun = false;
  add_viewer_pcloud_name("gv_late");
  GameObjWorldState* state = cur_state;
  cur_state = nullptr;
  step();
  // A non-fatal check on purpose: the world pointer is restored below even when it fails, and
  // TearDown needs it.
  EXPECT_TRUE(mode.spawned.empty());
  cur_state = state;
  step();
  ASSERT_EQ(mode.spawned.num, 1);
  EXPECT_STREQ(cur_state->getGameObj(mode.spawned[0]).getRigidModel()->modelName.ptr(), "gv_late");
}

// Crossing 256 in x or z puts the camera on the other side with its previous
// position shifted alike, so the view drawn between them does not jump.
TEST_F(GeneratorViewerTest, TheCameraStaysNearTheOriginWithoutAJump) {
  set_game_mode(generator_viewer_mode);
  // A coordinate past the limit moves by 512: 256.25 becomes -255.75, 600 becomes 88 and -700
  // becomes -188. Each axis wraps by itself; -256 already wraps to 256, while 255 and -255 stay.
  const struct {
    float x, z, wrappedX, wrappedZ;
  } cases[] = {{256.25f, 10.0f, -255.75f, 10.0f}, {-256.0f, 0.0f, 256.0f, 0.0f}, {10.0f, 600.0f, 10.0f, 88.0f},
               {-700.0f, -300.0f, -188.0f, 212.0f}, {255.0f, -255.0f, 255.0f, -255.0f}};
  for (const auto& c : cases) {
    freeCamPos = make_vec4(c.x, 5, c.z, 1);
    step();
    EXPECT_FLOAT_EQ(getx(freeCamPos), c.wrappedX) << c.x;
    EXPECT_FLOAT_EQ(getz(freeCamPos), c.wrappedZ) << c.z;
    EXPECT_FLOAT_EQ(getx(freeCamPosPrev), c.wrappedX) << "the previous position moves alike";
    EXPECT_FLOAT_EQ(getz(freeCamPosPrev), c.wrappedZ);
    EXPECT_FLOAT_EQ(getx(cur_view_itm.r[3]), c.wrappedX) << "the step's view";
    EXPECT_FLOAT_EQ(getz(cur_view_itm.r[3]), c.wrappedZ);
  }
}

}  // namespace
