/*
 * Loads several builds of gameobj.so and checks how link_gameobj and unlink_gameobj fill and clear
 * gameobj_func_table, through which the program calls the library. A library is loaded, linked,
 * used, unlinked and then freed, in that order, because a filled slot points into the library's
 * code. Failed links end the process, so they run in a child. The last test loads nothing and sets
 * one slot, the screen factories and the screens by hand.
 */
#include "moduleBinding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "broadPhase.h"
#include "gen/gameobjFuncTable.h"
#include "guiScreen.h"
#include "misc/qy_errors.h"
#include "moduleScreens.h"
#include "moduleState.h"

namespace {

std::string module_path(const char* variant) { return std::string(MODULE_TEST_DIR) + "/" + variant + "/gameobj.so"; }

// Reads the table as a plain array of pointers. This holds only while the struct consists of
// GAMEOBJ_FUNC_COUNT function pointers and nothing else.
int filled_slots() {
  int n = 0;
  const void* const* slots = reinterpret_cast<const void* const*>(&gameobj_func_table);
  for (int i = 0; i < GAMEOBJ_FUNC_COUNT; i++) n += slots[i] != nullptr;
  return n;
}

// Writes to stderr because that is the stream an exit test matches its pattern against.
void report_filled_slots() { fprintf(stderr, "slots filled: %d\n", filled_slots()); }

class Binding : public ::testing::Test {
 protected:
  LibraryHandle module = nullptr;
  // Also runs after a failed ASSERT, when module may still be null, and after a test that has
  // already unlinked, so a second unlink has to be harmless.
  void TearDown() override {
    unlink_gameobj();
    if (module) free_library(module);
  }
};

TEST_F(Binding, ResolvesEveryEntryOfTheStandIn) {
  module = load_library(module_path("full").c_str());
  ASSERT_TRUE(module);
  link_gameobj(module);
  // The literal separates two failures: a table whose size changed fails here, a slot left empty
  // fails on the next line.
  EXPECT_EQ(GAMEOBJ_FUNC_COUNT, 183);
  EXPECT_EQ(filled_slots(), 183);
  // Idle entries with a result answer nothing rather than a stray register.
  EXPECT_FALSE(gameobj_func_table.update_spells_ui_mouse(0.05f)) << "the mouse stays the camera's";
  EXPECT_EQ(gameobj_func_table.soft_constraint_plot(nullptr, 3), 0.0f);
  unlink_gameobj();
  EXPECT_EQ(filled_slots(), 0);
}

TEST_F(Binding, ModuleAndProgramShareTheirGlobals) {
  module = load_library(module_path("full").c_str());
  link_gameobj(module);
  gameobj_func_table.new_gameobj_world();
  ASSERT_TRUE(cur_state) << "the module made the program's current state";
  EXPECT_EQ(gameobj_world->states.num, 1);
  GameObj_Stored player = cur_state->getGameObj(local_player);
  ASSERT_TRUE(player.row) << "an entity class the module made is the program's";
  EXPECT_TRUE(player.getPlayerInput());
  EXPECT_EQ(gameobj_func_table.get_player_by_faction("player", *cur_state), local_player);
  int nodes = broad_phase.nodes.num;
  // The proxy is passed by address so that the call can store the new node's index in the body,
  // where the lookup below reads it.
  gameobj_func_table.update_coll_box(player, 0, make_vec4(1, 1, 2, 2), &player.getPhysBody()->proxy, nullptr);
  EXPECT_EQ(broad_phase.nodes.num, nodes + 1) << "one broad phase";
  EXPECT_EQ(broad_phase.getProxyData(player.getPhysBody()->proxy)->obj, local_player);
  gameobj_func_table.release_gameobj_world();
  EXPECT_FALSE(cur_state);
  EXPECT_FALSE(gameobj_world);
  EXPECT_EQ(earthsea_pool.num, 1) << "the block is kept for the next world";
  gameobj_func_table.close_gameobj();
  EXPECT_EQ(earthsea_pool.num, 0);
  // The node array does not shrink. With 4 nodes before, the box took index 4, and once freed that
  // index heads the free list.
  EXPECT_EQ(broad_phase.firstFree, nodes) << "the proxy went with the state";
}

// The task system's workers run in this process: the failing child starts afresh.
class BindingFailures : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(BindingFailures, AModuleWithoutLinkGuiFailsAfterFillingTheTable) {
  LibraryHandle module = load_library(module_path("nolinkgui").c_str());
  ASSERT_TRUE(module);
  // The statement runs in the child, so neither the hook nor the filled table reaches this process
  // and there is nothing to unlink. The pattern also fixes the order: the error is printed first,
  // then the hook reports a table that is already full.
  EXPECT_EXIT(
      {
        close_app_hook = report_filled_slots;
        link_gameobj(module);
      },
      ::testing::ExitedWithCode(100), "no \"link_gui\" function in gameobj.so.*slots filled: 183");
  free_library(module);
}

TEST_F(BindingFailures, ALibraryWithoutTheLookupIsInvalid) {
  LibraryHandle module = load_library(module_path("noexport").c_str());
  ASSERT_TRUE(module);
  EXPECT_EXIT(link_gameobj(module), ::testing::ExitedWithCode(100), "invalid gameobj.so");
  free_library(module);
}

// A screen that records which of the binding's calls reached it.
struct RecordingScreen : BaseGuiScreen {
  // Shared by the screens of a test, so the order of calls across screens is kept as well.
  std::vector<std::string>* log;
  const char* name;
  RecordingScreen(std::vector<std::string>* l, const char* n) : log(l), name(n) {}
  void moduleUnlinked() override { log->push_back(std::string(name) + " unlinked"); }
  void elementDestroyed(BaseGuiElement*) override { log->push_back(std::string(name) + " dropped"); }
};

BaseGuiScreen* make_nothing() { return nullptr; }

TEST(ModuleScreens, UnlinkingClearsFactoriesAndTellsLiveScreensInOrder) {
  std::vector<std::string> log;
  // The cast address is only a non-null token; RecordingScreen never looks at the element it is
  // given.
  on_gui_element_destroyed(reinterpret_cast<BaseGuiElement*>(&log));  // no screens: nothing happens
  RecordingScreen menu(&log, "menu"), tip(&log, "tooltip");
  main_menu_screen = &menu;
  tooltip_screen = &tip;
  enter_world_screen_Class::createScreen = make_nothing;
  tooltip_screen_Class::createScreen = make_nothing;
  gameobj_func_table.update_gameobj = [] { return static_cast<MultiTask*>(nullptr); };
  // A null element reaches no screen: the log below holds two drops, not four.
  on_gui_element_destroyed(nullptr);
  on_gui_element_destroyed(reinterpret_cast<BaseGuiElement*>(&log));
  unlink_gameobj();
  EXPECT_EQ(log, (std::vector<std::string>{"menu dropped", "tooltip dropped", "menu unlinked", "tooltip unlinked"}));
  EXPECT_FALSE(enter_world_screen_Class::createScreen);
  EXPECT_FALSE(tooltip_screen_Class::createScreen);
  EXPECT_EQ(main_menu_screen, &menu) << "instances stay: their own teardown clears them";
  EXPECT_FALSE(gameobj_func_table.update_gameobj);
  // Both screens live in this stack frame, so the globals must let go of them before it ends.
  main_menu_screen = tooltip_screen = nullptr;
}

}  // namespace
