#include <algorithm>
#include <cstring>
#include <string>

#include "devTools.h"
#include "devtoolsConfig.h"
#include "devtoolsConsole.h"
#include "devtoolsDoubles.h"
#include "devtoolsFixture.h"
#include "devtoolsInput.h"
#include "guiQueue.h"
#include "imguiBackend.h"
#include "imguiInputFeed.h"
#include "imguiScript.h"
#include "imguiWindowProbe.h"
#include "imguiWindows.h"
#include "input.h"
#include "misc/qy_log.h"
#include "posted_input.h"
#include "squirrel/sqbind.h"
#include "textCount.h"
#include "worldScriptVm.h"

namespace {

std::vector<std::string> history() {
  std::vector<std::string> out;
  if (ConfigNode* h = get_devtools_config().getNode("consoleHistory"))
    for (const ConfigNode::Entry& e : h->entries) out.push_back(e.value.ptr());
  return out;
}

// The root table's integer slot, -1 when it has none.
int root_int(SQVM* vm, const char* name) {
  SQInteger value = -1;
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  if (SQ_SUCCEEDED(sq_get(vm, -2))) {
    sq_getinteger(vm, -1, &value);
    sq_pop(vm, 1);
  }
  sq_pop(vm, 1);
  return int(value);
}

// Lines named NAME0 <- 0, NAME1 <- 1 ..., each typed and sent by Return with
// a step after it but no frame: a fast typist at a frame or two a second.
std::vector<std::string> type_lines_between_steps(const char* name, int count) {
  std::vector<std::string> lines;
  for (int n = 0; n < count; n++) lines.push_back(name + std::to_string(n) + " <- " + std::to_string(n));
  for (const std::string& l : lines) {
    post_text(l.c_str());
    post_key(DevKey::Enter, true);
    post_key(DevKey::Enter, false);
    pump_window_events();
    clear_input();  // a step
  }
  return lines;
}

TEST(ConsoleLines, ColourOfTheLastMarkedWord) {
  struct Case {
    const char* line;
    uint32_t color;
  } cases[] = {
      {"plain text\n", CONSOLE_DEFAULT_COLOR},
      {"--- section\n", CONSOLE_DASHES_COLOR},
      {"-- two dashes only\n", CONSOLE_DEFAULT_COLOR},
      {"an ERROR here\n", CONSOLE_ERROR_COLOR},
      {"error then Warning\n", CONSOLE_WARNING_COLOR},
      {"warning then error\n", CONSOLE_ERROR_COLOR},
      {"Script Event fired\n", CONSOLE_SCRIPT_EVENT_COLOR},
      {"script  event (two spaces)\n", CONSOLE_DEFAULT_COLOR},
      {"erro", CONSOLE_DEFAULT_COLOR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(console_line_color(c.line, c.line + strlen(c.line)), c.color);
  }
}

// Lines that pass the filter are stacked by their rows: a line with n line
// breaks takes n rows, at least one.
TEST(ConsoleLines, FilterAndRows) {
  const char* log[] = {"one\n", "noise one\n", "two\nlines\n", "three", "more noise\n", "four\n"};
  DynArray<int> lines;
  DynArray<char> text;
  for (const char* l : log) {
    lines.push(text.size());
    text.append(int(strlen(l)), l);
  }
  struct Case {
    const char* filter;
    std::vector<int> shown, rows;
    int total;
  } cases[] = {
      {"", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 4, 5, 6}, 7},
      {"-noise", {0, 2, 3, 5}, {0, 1, 3, 4}, 5},
      {"noise", {1, 4}, {0, 1}, 2},
      {"one,four", {0, 1, 5}, {0, 1, 2}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    ImGuiTextFilter filter(c.filter);
    DynArray<ConsoleLine> out;
    EXPECT_EQ(layout_console_lines(filter, lines, text, out), c.total);
    std::vector<int> shown, rows;
    for (const ConsoleLine& l : out) shown.push_back(l.index), rows.push_back(l.row);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(rows, c.rows);
  }
}

// Text after the last line break is a row too: a script's print without a
// newline, which was drawn over the next line.
TEST(ConsoleLines, RowsOfALine) {
  struct Case {
    const char* line;
    int rows;
  } cases[] = {{"", 1}, {"one", 1}, {"one\n", 1}, {"one\ntwo", 2}, {"one\ntwo\n", 2}, {"\n\n", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(console_line_rows(c.line, c.line + strlen(c.line)), c.rows);
  }
}

class DevtoolsConsole : public DevtoolsTest {
 protected:
  SQVM* vm = nullptr;

  void pressF5(bool frameFedF5);

  void SetUp() override {
    DevtoolsTest::SetUp();
    frame();
    WindowPlace w = find_imgui_window("Console / Log");
    ASSERT_TRUE(w.found);
    click(ImVec2(w.pos.x + 100, w.pos.y + w.size.y - ImGui::GetStyle().WindowPadding.y - ImGui::GetFrameHeight() / 2));
  }
  void TearDown() override {
    destroy_queued_gui_elements();
    devtools_doubles.worldImgui = sqbind::SqFunc<void>();
    set_world_script_vm(nullptr);
    sqbind::close_vm(vm);
    DevtoolsTest::TearDown();
  }
  void enter(const char* command) {
    type(command);
    press(int(DevKey::Enter));
  }
  std::string input() const { return dev_console.input; }
};

TEST_F(DevtoolsConsole, EnteredCommandsKeepOneHistoryEntryAtTheEnd) {
  enter("a = 1");
  enter("b = 2");
  enter("a = 1");
  EXPECT_EQ(history(), (std::vector<std::string>{"b = 2", "a = 1"}));
  EXPECT_EQ(input(), "");
  frame();
  EXPECT_EQ(config_file(), "_CONFIG_VERSION_=2\n\nshowConsole=1\n\nconsoleHistory {\n  =\"b = 2\"\n  =\"a = 1\"\n}\n");
}

TEST_F(DevtoolsConsole, BrowsingTheHistoryAndTheDraft) {
  struct Step {
    int key;
    const char* shown;
  };
  type("draft");
  // An empty history shows the draft either way.
  for (Step s : {Step{int(DevKey::Down), "draft"}, Step{int(DevKey::Up), "draft"}}) {
    press(s.key);
    EXPECT_EQ(input(), s.shown);
  }
  get_devtools_config().getOrAddNode("consoleHistory").addEntry("", "first");
  get_devtools_config().getOrAddNode("consoleHistory").addEntry("", "second");
  const Step steps[] = {{int(DevKey::Up), "second"}, {int(DevKey::Up), "first"},   {int(DevKey::Up), "draft"},
                        {int(DevKey::Down), "first"}, {int(DevKey::Down), "second"}, {int(DevKey::Down), "draft"}};
  for (const Step& s : steps) {
    press(s.key);
    EXPECT_EQ(input(), s.shown);
  }
}

TEST_F(DevtoolsConsole, CommandsRunInTheWorldScriptAtTheNextUpdate) {
  vm = sqbind::create_vm(1024);
  set_world_script_vm(vm);
  enter("answer <- 6 * 7");
  EXPECT_EQ(root_int(vm, "answer"), -1);  // not during the frame
  destroy_queued_gui_elements();
  EXPECT_EQ(root_int(vm, "answer"), 42);
}

// A line's error is heard once, with its call stack, as the VM reports every
// error: one the script throws, one the VM raises, one a member read raises
// (as world_state's stand-in does where no world is played).
TEST_F(DevtoolsConsole, ALinesErrorIsLoggedOnce) {
  vm = sqbind::create_vm(1024);
  set_world_script_vm(vm);
  enter("class NoWorld { function _get(key) { throw \"no world now\" } }\nno_world <- NoWorld()");
  destroy_queued_gui_elements();
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"throw \"no such thing\"", "no such thing"},
      {"no_such_function()", "the index 'no_such_function' does not exist"},
      {"no_world.addLater(1)", "no world now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    clear_test_log();
    enter(c.line);
    destroy_queued_gui_elements();
    EXPECT_EQ(count_of(test_log(), c.error), 1) << test_log();
    EXPECT_NE(test_log().find("CALLSTACK"), std::string::npos) << test_log();
    EXPECT_EQ(history().back(), c.line);
  }
}

// The console row where a text is drawn: its line's row plus the line breaks
// before it in that line; -1 when no shown line holds it.
int drawn_row(const DynArray<ConsoleLine>& shown, const DynArray<int>& lines, const DynArray<char>& text,
              const char* what) {
  for (const ConsoleLine& l : shown) {
    int end = l.index + 1 < lines.size() ? lines[l.index + 1] : text.size();
    std::string line(text.data + lines[l.index], size_t(end - lines[l.index]));
    size_t at = line.find(what);
    if (at != std::string::npos) return l.row + int(std::count(line.begin(), line.begin() + long(at), '\n'));
  }
  return -1;
}

// print("abc") leaves "abc" without a newline at the end of the log; the next
// log line is drawn on a row of its own below it, not over it.
TEST_F(DevtoolsConsole, PrintWithoutNewlineKeepsTheNextLineOnItsOwnRow) {
  vm = sqbind::create_vm(1024);
  set_world_script_vm(vm);
  debug("before");
  enter("print(\"abc\")");
  destroy_queued_gui_elements();
  debug("after");
  DynArray<int> lines;
  DynArray<char> text;
  copy_debug_log(lines, text);
  DynArray<ConsoleLine> shown;
  int rows = layout_console_lines(ImGuiTextFilter(""), lines, text, shown);
  int before = drawn_row(shown, lines, text, "| before"), abc = drawn_row(shown, lines, text, "abc");
  int after = drawn_row(shown, lines, text, "| after");
  EXPECT_LT(before, abc);
  EXPECT_LT(abc, after);
  EXPECT_EQ(after, rows - 1);
}

// At a frame or two a second a fast typist runs far ahead of the frames:
// fifty lines, each sent by Return, typed with steps but no frame between
// them. Every line runs as typed, in order, once the frames catch up.
TEST_F(DevtoolsConsole, LinesTypedFarAheadOfTheFramesAllRunAsTyped) {
  vm = sqbind::create_vm(1024);
  set_world_script_vm(vm);
  const int LINES = 50;
  std::vector<std::string> lines = type_lines_between_steps("t", LINES);
  for (int i = 0; i < 4 * LINES && history().size() < lines.size(); i++) frame();
  frame();
  destroy_queued_gui_elements();
  EXPECT_EQ(history(), lines);
  EXPECT_EQ(input(), "");
  for (int n = 0; n < LINES; n++) EXPECT_EQ(root_int(vm, ("t" + std::to_string(n)).c_str()), n) << n;
}

// A click on the console's log or title leaves the keyboard with its line:
// the line takes it back in the frames after the click, and what is typed
// then goes to the line, not to the game.
TEST_F(DevtoolsConsole, AClickOnTheConsoleLeavesTheKeyboardWithItsLine) {
  WindowPlace w = find_imgui_window("Console / Log");
  struct Case {
    const char* where;
    ImVec2 at;
  } cases[] = {
      {"on the log", ImVec2(w.pos.x + 100, w.pos.y + w.size.y / 2)},
      {"on the title", ImVec2(w.pos.x + 60, w.pos.y + ImGui::GetFrameHeight() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    dev_console.input[0] = 0;
    click(c.at);
    type("abc");
    frame();  // the keys wait a frame for the line to take the keyboard
    EXPECT_EQ(input(), "abc");
  }
}

const int VK_F5_KEY = 0x74;

// The step after a frame that fed F5 to the game: the developer keys' F5.
void toggle_tools_on_f5() {
  if (key_table[VK_F5_KEY] & 1) show_or_hide_devtools();
}

// F5 pressed and read by the step, with a frame that fed it first or the step
// reading it before any frame did.
void DevtoolsConsole::pressF5(bool frameFedF5) {
  post_vk(VK_F5_KEY, true);
  post_vk(VK_F5_KEY, false);
  if (frameFedF5) {
    frame(toggle_tools_on_f5);  // the step comes after the frame
  } else {
    pump_window_events();
    toggle_tools_on_f5();
    clear_input();
  }
}

// At a frame or two a second, F5 typed right after lines sent by Return
// hides the tools only once those lines have reached the console and run.
TEST_F(DevtoolsConsole, F5TypedBehindLinesHidesTheToolsOnceTheyRan) {
  vm = sqbind::create_vm(1024);
  set_world_script_vm(vm);
  const int LINES = 20;
  std::vector<std::string> lines = type_lines_between_steps("f", LINES);
  post_vk(VK_F5_KEY, true);
  post_vk(VK_F5_KEY, false);
  pump_window_events();
  toggle_tools_on_f5();
  clear_input();
  for (int i = 0; i < 4 * LINES && use_imgui_devtools; i++) frame(toggle_tools_on_f5);
  destroy_queued_gui_elements();
  EXPECT_FALSE(use_imgui_devtools);
  EXPECT_EQ(history(), lines);
  for (int n = 0; n < LINES; n++) EXPECT_EQ(root_int(vm, ("f" + std::to_string(n)).c_str()), n) << n;
}

// The world script's window, shown through its do_imgui hook with the tools'
// other clients, after the console.
void show_script_window(SQVM* vm) {
  const char script[] =
      "function do_imgui(place) {"
      "  if (place != DevTools_Main) return;"
      "  ImGuiBegin(\"World script\"); ImGuiText(\"world 'game'\"); ImGuiEnd()"
      "}";
  bind_devtools_imgui(vm);
  ASSERT_TRUE(sqbind::compile_buffer(vm, script, int(strlen(script)), "hooks"));
  sq_pushroottable(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
  sq_poptop(vm);
  devtools_doubles.worldImgui.set(vm, "do_imgui");
}

// At a frame or two a second, lines typed straight after the F5 that shows
// the tools all run, the first among them: F5 read by the step before any
// frame fed it or after, with a window of the world script's opening after
// the console, and the pointer over the console's line or beside every window.
TEST_F(DevtoolsConsole, LinesTypedRightAfterF5ShowsTheToolsAllRun) {
  vm = sqbind::create_vm(1024);
  set_world_script_vm(vm);
  WindowPlace w = find_imgui_window("Console / Log");
  ImVec2 line(w.pos.x + 100, w.pos.y + w.size.y - ImGui::GetStyle().WindowPadding.y - ImGui::GetFrameHeight() / 2);
  ImVec2 beside(float(sw - 20), float(sh - 20));
  const struct Case {
    const char* when;
    bool frameFedF5;  // a frame fed F5 before the step that read it
    bool scriptWindow;  // the world script shows a window with the tools
    ImVec2 pointer;
  } cases[] = {
      {"F5 read before a frame fed it", false, false, line},
      {"a frame fed F5 before the step", true, false, line},
      {"the script's window opening too", false, true, line},
      {"the pointer beside every window", false, true, beside},
  };
  const int LINES = 3;
  std::vector<std::string> ran;
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    if (c.scriptWindow) show_script_window(vm);
    moveMouse(c.pointer);
    use_imgui_devtools = false;
    frame();
    pressF5(c.frameFedF5);
    std::vector<std::string> lines = type_lines_between_steps(("o" + std::to_string(row++) + "_").c_str(), LINES);
    ran.insert(ran.end(), lines.begin(), lines.end());
    for (int i = 0; i < 4 * LINES && history().size() < ran.size(); i++) frame();
    frame();
    destroy_queued_gui_elements();
    EXPECT_TRUE(use_imgui_devtools);
    EXPECT_EQ(history(), ran);
  }
}

// At the end of the frame that shows the tools, with F5 read by the step
// before that frame or after a frame fed it, the console holds the focus, not
// the world script's window that opened after it among the tools' clients;
// and its input line is active a frame later.
TEST_F(DevtoolsConsole, TheConsoleHoldsTheFocusFromTheFrameThatShowsTheTools) {
  vm = sqbind::create_vm(1024);
  set_world_script_vm(vm);
  show_script_window(vm);
  const struct Case {
    const char* when;
    bool frameFedF5;  // a frame fed F5 before the step that read it
  } cases[] = {{"F5 read before a frame fed it", false}, {"a frame fed F5 before the step", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    moveMouse(ImVec2(float(sw - 20), float(sh - 20)));  // beside every window
    use_imgui_devtools = false;
    frame();
    pressF5(c.frameFedF5);
    ASSERT_TRUE(use_imgui_devtools);
    frame();
    ASSERT_TRUE(find_imgui_window("World script").active);
    EXPECT_EQ(focused_imgui_window(), "Console / Log");
    frame();
    EXPECT_EQ(focused_imgui_window(), "Console / Log");
    EXPECT_EQ(active_imgui_item(), imgui_item_id("Console / Log", "###consoleInput"));
  }
}

void post_click(ImVec2 at) {
  post_mouse_move(int(at.x), int(at.y));
  post_mouse_button(true, true, int(at.x), int(at.y));
  post_mouse_button(true, false, int(at.x), int(at.y));
}

// A click that comes in the same frame as the Return ending a line (both
// between two frames) leaves the line to run: a click elsewhere after Return
// takes the keyboard from the line only once Return has sent it, and a click
// back into a line left before does not swallow the Return after it, also
// with a letter typed between them (the click selects the whole line, so the
// letter replaces it).
TEST_F(DevtoolsConsole, ReturnSendsTheLineWhateverElseItsFrameBrings) {
  WindowPlace w = find_imgui_window("Console / Log");
  ImVec2 line(w.pos.x + 100, w.pos.y + w.size.y - ImGui::GetStyle().WindowPadding.y - ImGui::GetFrameHeight() / 2);
  ImVec2 beside(float(sw - 20), float(sh - 20));
  struct Case {
    const char* where;
    ImVec2 at;
    bool intoTheLine;     // the line left by a click beside it, the click before Return
    const char* between;  // typed between the click into the line and Return
  } cases[] = {
      {"beside every window", beside, false, ""},
      {"on the console's log", ImVec2(w.pos.x + 100, w.pos.y + w.size.y / 2), false, ""},
      {"on the console's title", ImVec2(w.pos.x + 60, w.pos.y + ImGui::GetFrameHeight() / 2), false, ""},
      {"into the line", line, true, ""},
      {"into the line, a letter before Return", line, true, "x"},
  };
  std::vector<std::string> sent;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    click(line);
    std::string command = std::string("clicked <- \"") + c.where + "\"";
    type(command.c_str());
    if (c.intoTheLine) {
      click(beside);
      post_click(c.at);
      post_text(c.between);
    }
    post_key(DevKey::Enter, true);
    post_key(DevKey::Enter, false);
    if (!c.intoTheLine) post_click(c.at);
    for (int i = 0; i < 4; i++) frame();
    sent.push_back(c.between[0] ? c.between : command);
    EXPECT_EQ(history(), sent);
    EXPECT_EQ(input(), "");
  }
}

// A step of the game: the keys it reads of what was posted since the last one.
int step_reading_keys() {
  pump_window_events();
  imgui_update();
  int keys = 0;
  InputEvent e;
  while (getEvent(&e)) keys += e.type == INPUT_KEY_DOWN || e.type == INPUT_KEY_UP;
  clear_input();
  return keys;
}

// At under a frame a second a line typed right after a click on the
// console's log straddles the frames that show the click, its release and
// the line taking the keyboard back: wherever those frames fall among the
// characters, the line gets them all and Return sends it, and the game reads
// none of the keys. Also with the press held over a frame and the line typed
// after the release.
TEST_F(DevtoolsConsole, ALineTypedRightAfterAClickOnTheLogRunsAtAnyFrameRate) {
  WindowPlace w = find_imgui_window("Console / Log");
  ImVec2 log(w.pos.x + 100, w.pos.y + w.size.y / 2);
  ImVec2 line(w.pos.x + 100, w.pos.y + w.size.y - ImGui::GetStyle().WindowPadding.y - ImGui::GetFrameHeight() / 2);
  const size_t WHOLE_LINE = 100;
  struct Case {
    const char* when;
    std::vector<size_t> framesAfter;  // characters typed before each frame
    bool held = false;                // a frame shows the press before the release comes
  } cases[] = {
      {"no frame until Return", {}},
      {"a frame between the click and the line", {0}},
      {"two frames between the click and the line", {0, 0}},
      {"frames after 2 and 9 characters", {2, 9}},
      {"a frame after every 3 characters", {3, 6, 9, 12, 15}},
      {"a frame right before Return", {WHOLE_LINE}},
      {"held, no frame after the release until Return", {}, true},
      {"held, a frame after 4 characters", {4}, true},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    std::string command = "row" + std::to_string(row++) + " <- \"hello\"";
    click(line);  // the line holds the keyboard
    int gameKeys = 0;
    if (c.held) {
      post_mouse_move(int(log.x), int(log.y));
      post_mouse_button(true, true, int(log.x), int(log.y));
      gameKeys += step_reading_keys();
      frame();
      post_mouse_button(true, false, int(log.x), int(log.y));
    } else {
      post_click(log);
    }
    size_t typed = 0;
    for (size_t at : c.framesAfter) {
      at = std::min(at, command.size());
      post_text(command.substr(typed, at - typed).c_str());
      typed = at;
      gameKeys += step_reading_keys();
      frame();
    }
    post_text(command.substr(typed).c_str());
    post_key(DevKey::Enter, true);
    post_key(DevKey::Enter, false);
    gameKeys += step_reading_keys();
    for (int i = 0; i < 6; i++) frame();
    std::vector<std::string> h = history();
    EXPECT_EQ(h.empty() ? "" : h.back(), command);
    EXPECT_EQ(input(), "");
    EXPECT_EQ(gameKeys, 0);
  }
}

const int VK_ESCAPE_KEY = 0x1B;

// The game's presses of Escape and F5 since the input's last clear, "E" and
// "5" in that order, for each step and frame in turn.
std::vector<std::string> game_presses;
void note_game_presses() {
  std::string seen;
  if (key_table[VK_ESCAPE_KEY] & 1) seen += "E";
  if (key_table[VK_F5_KEY] & 1) seen += "5";
  game_presses.push_back(seen);
}

// Game keys typed behind text the GUI has not read yet reach the game in the
// order typed, each in the frame that feeds it: text typed right behind a
// click into the console's line, then Escape twice between the same two
// frames, and F5 after the frame that feeds the text and the first Escape
// but not the second. F5 waits for that Escape, although no text is left
// before it.
TEST_F(DevtoolsConsole, GameKeysTypedBehindTextReachTheGameInTheOrderTyped) {
  WindowPlace w = find_imgui_window("Console / Log");
  ImVec2 line(w.pos.x + 100, w.pos.y + w.size.y - ImGui::GetStyle().WindowPadding.y - ImGui::GetFrameHeight() / 2);
  click(ImVec2(float(sw - 20), float(sh - 20)));  // the line gives the keyboard up
  game_presses.clear();
  post_click(line);
  post_text("ab");
  for (int i = 0; i < 2; i++) post_vk(VK_ESCAPE_KEY, true), post_vk(VK_ESCAPE_KEY, false);
  pump_window_events();
  note_game_presses();
  clear_input();  // a step
  // The click, its release, then the text and the first Escape.
  for (int i = 0; i < 3; i++) frame(note_game_presses);
  post_vk(VK_F5_KEY, true);
  post_vk(VK_F5_KEY, false);
  pump_window_events();
  note_game_presses();
  clear_input();
  // The line taking the keyboard back after Escape, then the second Escape.
  for (int i = 0; i < 3; i++) frame(note_game_presses);
  EXPECT_EQ(game_presses, (std::vector<std::string>{"", "", "", "E", "", "", "E5", ""}));
}

TEST_F(DevtoolsConsole, WithoutAWorldScriptACommandIsOnlyRemembered) {
  enter("x <- 1");
  destroy_queued_gui_elements();
  EXPECT_EQ(history(), std::vector<std::string>{"x <- 1"});
}

}  // namespace
