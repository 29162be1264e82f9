#include "imguiBackend.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "dx9_fixture.h"
#include "input.h"
#include "misc/qy_errors.h"
#include "posted_input.h"
#include "textCount.h"
#include "window.h"

namespace {

constexpr int FW = 64, FH = 48;  // the fixture's back buffer
void (*frame_gui)();
Shader* imgui_test_shader;

void draw_gui() {
  set_back_buffer_target();
  clear_view_color(0xFF000000);
  set_shader(imgui_test_shader);
  const float toClip[4] = {2.0f / float(d3d_wd), -2.0f / float(d3d_ht), -1 - 0.5f / float(d3d_wd),
                           1 + 0.5f / float(d3d_ht)};
  set_vs_consts(16, toClip, 1);
  imgui_render();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ImGuiBackend : public Dx9Test {
 protected:
  static_assert(FW == W && FH == H);
  std::vector<uint32_t> frame;  // W x H, row 0 at the top

  void SetUp() override {
    Dx9Test::SetUp();
    register_window_class();
    write_text_file("imgui.sh", read_file(DATA_DIR "/imgui.sh"));
    imgui_test_shader = create_shader("imgui.sh", nullptr);
    ASSERT_NE(imgui_test_shader, nullptr);
    init_imgui();
    ImGui::GetIO().IniFilename = nullptr;  // tests that save settings turn it back on
    isAppActive = true;
    mouse_over = true;
    clear_input();
  }
  void TearDown() override {
    close_imgui();
    destroy_shader(imgui_test_shader);
    clear_input();
    isAppActive = false;
    Dx9Test::TearDown();
  }
  // One rendered frame of gui, read back.
  void runFrame(void (*gui)()) {
    imgui_new_frame();
    frame_gui = gui;
    if (gui) gui();
    frame = render_and_read_back(draw_gui, W, H);
    ASSERT_EQ(frame.size(), size_t(W * H));
    clear_input();
  }
  uint32_t at(int x, int y) const { return frame[size_t(y * W + x)]; }
};

TEST_F(ImGuiBackend, FontTextureMadeOnceAtTheFirstFrame) {
  EXPECT_EQ(imgui_font_tex, nullptr);
  runFrame(nullptr);
  ASSERT_NE(imgui_font_tex, nullptr);
  EXPECT_EQ(get_texture_format(imgui_font_tex), TEXFMT_L8);
  Texture* first = imgui_font_tex;
  runFrame(nullptr);
  EXPECT_EQ(imgui_font_tex, first);
  std::ostringstream line;
  line << "created imgui font tex " << get_texture_width(first) << "x" << get_texture_height(first);
  EXPECT_EQ(count_of(test_log(), line.str()), 1);
  EXPECT_EQ(ImGui::GetIO().Fonts->TexID, static_cast<void*>(first));
}

TEST_F(ImGuiBackend, UnrenderedFrameIsEndedByTheNext) {
  imgui_new_frame();
  int first = ImGui::GetFrameCount();
  EXPECT_FALSE(imgui_frame_rendered);
  imgui_new_frame();  // fails ImGui's frame check (fatal) without the EndFrame
  EXPECT_EQ(ImGui::GetFrameCount(), first + 1);
  scene_calls.onRender = draw_gui;
  ASSERT_TRUE(render_after_gpu_idle());
  EXPECT_TRUE(imgui_frame_rendered);
}

void lines_window(int lines) {
  ImGui::SetNextWindowSize(ImVec2(200, 200));
  ImGui::Begin("lines");
  for (int i = 0; i < lines; i++) ImGui::TextUnformatted("0123456789");
  ImGui::End();
}

// Rectangles of 4 vertices each, none culled: red, then green from the
// 16,400th on, all of them beyond the first 64k vertices.
int rects_to_draw;
void rects() {
  for (int i = 0; i < rects_to_draw; i++)
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(float(i % 60), 1), ImVec2(float(i % 60 + 2), 3),
                                                  i < 16400 ? 0xFF0000FF : 0xFF00FF00);
}

// Totals above 65,535 vertices are split into runs by VtxOffset.
TEST_F(ImGuiBackend, BuffersGrowWithSlackAndNeverShrink) {
  struct Case {
    int rects;
    bool grows;
  } cases[] = {{10, true}, {20000, true}, {5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rects);
    int vbBefore = imgui_vb_capacity, ibBefore = imgui_ib_capacity;
    rects_to_draw = c.rects;
    runFrame(rects);
    ImDrawData* d = ImGui::GetDrawData();
    if (c.grows) {
      EXPECT_EQ(imgui_vb_capacity, d->TotalVtxCount + 5000);
      EXPECT_EQ(imgui_ib_capacity, d->TotalIdxCount + 10000);
    } else {
      EXPECT_EQ(imgui_vb_capacity, vbBefore);
      EXPECT_EQ(imgui_ib_capacity, ibBefore);
      EXPECT_LT(d->TotalVtxCount + 5000, vbBefore);
    }
    // Past the first 64k vertices the rectangles are drawn from their own run (VtxOffset).
    if (c.rects > 16384) {
      EXPECT_EQ(at(1, 2) & 0xFFFFFF, 0x00FF00u);
    }
  }
  EXPECT_GT(imgui_vb_capacity, 65536);
}

const ImDrawList* callback_list;
const ImDrawCmd* callback_cmd;
RECT callback_scissor;
IDirect3DBaseTexture9* callback_texture;
void record_callback(const ImDrawList* l, const ImDrawCmd* c) {
  callback_list = l, callback_cmd = c;
  d3d->GetScissorRect(&callback_scissor);
  d3d->GetTexture(0, &callback_texture);
  if (callback_texture) callback_texture->Release();
}

// A list of three triangles: red on the left third, a callback command that
// carries the green middle triangle's indices, blue on the right third.
ImDrawList* make_callback_list() {
  auto* l = IM_NEW(ImDrawList)(ImGui::GetDrawListSharedData());
  const ImU32 colours[3] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};  // ABGR: red, green, blue
  ImVec2 uv = ImGui::GetIO().Fonts->TexUvWhitePixel;
  for (int t = 0; t < 3; t++) {
    float x0 = float(t * FW / 3), x1 = float((t + 1) * FW / 3);
    const ImVec2 corners[3] = {{x0, 0}, {x1, 0}, {x0, float(FH)}};
    for (const ImVec2& p : corners) l->VtxBuffer.push_back({p, uv, colours[t]});
    for (int i = 0; i < 3; i++) l->IdxBuffer.push_back(ImDrawIdx(t * 3 + i));
  }
  ImDrawCmd draw;
  draw.ClipRect = ImVec4(0, 0, float(FW), float(FH));
  draw.TextureId = ImGui::GetIO().Fonts->TexID;
  draw.ElemCount = 3;
  ImDrawCmd callback = draw;
  callback.ClipRect = ImVec4(1, 2, 3, 4);
  callback.UserCallback = record_callback;
  l->CmdBuffer.push_back(draw);
  l->CmdBuffer.push_back(callback);
  l->CmdBuffer.push_back(draw);
  return l;
}

TEST_F(ImGuiBackend, UserCallbackChangesNothingButAdvancesTheIndices) {
  runFrame(nullptr);  // makes the font texture
  ImDrawList* l = make_callback_list();
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = &l;
  data.CmdListsCount = 1;
  data.TotalVtxCount = l->VtxBuffer.Size;
  data.TotalIdxCount = l->IdxBuffer.Size;
  data.DisplaySize = ImVec2(float(W), float(H));
  data.FramebufferScale = ImVec2(1, 1);
  static ImDrawData* drawn;
  drawn = &data;
  scene_calls.onRender = [] {
    set_back_buffer_target();
    clear_view_color(0xFF000000);
    set_shader(imgui_test_shader);
    const float toClip[4] = {2.0f / float(W), -2.0f / float(H), -1 - 0.5f / float(W), 1 + 0.5f / float(H)};
    set_vs_consts(16, toClip, 1);
    imgui_draw_data(drawn);
  };
  ASSERT_TRUE(render_after_gpu_idle());
  ASSERT_TRUE(present_frame(true));
  EXPECT_EQ(callback_list, l);
  EXPECT_EQ(callback_cmd, &l->CmdBuffer[1]);
  IM_DELETE(l);
  // The scissor of the command before, not the callback's clip rectangle.
  EXPECT_EQ(callback_scissor.right, W);
  EXPECT_EQ(callback_scissor.bottom, H);
  EXPECT_NE(callback_texture, nullptr);
  int w = 0, h = 0, pitch = 0;
  uint8_t* p = capture_front_buffer(w, h, pitch);
  ASSERT_NE(p, nullptr);
  auto pixel = [&](int x, int y) { return reinterpret_cast<uint32_t*>(p + y * pitch)[x] & 0xFFFFFF; };
  EXPECT_EQ(pixel(W / 3 + 2, 4), 0x000000u);  // the callback's triangle is not drawn
  EXPECT_EQ(pixel(2 * W / 3 + 2, 4), 0x0000FFu);  // blue drawn from its own indices
  EXPECT_EQ(pixel(2, 4), 0xFF0000u);
  release_front_buffer_capture();
}

TEST(ImGuiDock, Rectangles) {
  struct Case {
    int dock;
    ImVec2 pos, size;
  } cases[] = {
      {IMGUI_DOCK_BOTTOM, {0, 551}, {1920, 529}}, {IMGUI_DOCK_TOP, {0, 22}, {1920, 529}},
      {IMGUI_DOCK_LEFT, {0, 22}, {960, 1058}},    {IMGUI_DOCK_RIGHT, {960, 22}, {960, 1058}},
      {IMGUI_DOCK_FULL, {0, 22}, {1920, 1058}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dock);
    ImVec2 pos, size;
    imgui_dock_rect(c.dock, ImVec2(1920, 1080), 22, pos, size);
    EXPECT_EQ(pos.x, c.pos.x);
    EXPECT_EQ(pos.y, c.pos.y);
    EXPECT_EQ(size.x, c.size.x);
    EXPECT_EQ(size.y, c.size.y);
  }
}

bool toggled;
ImVec2 toggle_min, toggle_max;
void toggle_window() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(float(FW), float(FH)));
  ImGui::Begin("t", nullptr, ImGuiWindowFlags_NoTitleBar);
  ImGui::ToggleButton("T", &toggled);
  toggle_min = ImGui::GetItemRectMin();
  toggle_max = ImGui::GetItemRectMax();
  ImGui::End();
}

// The colours the window's draw list used.
bool list_uses(ImU32 colour) {
  ImDrawData* d = ImGui::GetDrawData();
  for (int i = 0; i < d->CmdListsCount; i++)
    for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer)
      if (v.col == colour) return true;
  return false;
}

TEST_F(ImGuiBackend, ToggleButtonFlipsThroughPostedClicks) {
  toggled = false;
  runFrame(toggle_window);
  EXPECT_TRUE(list_uses(0xFF000000));  // button off
  EXPECT_TRUE(list_uses(0xFFEE8822));  // its text off
  EXPECT_FALSE(list_uses(0xFFCC5511));
  int x = int((toggle_min.x + toggle_max.x) / 2), y = int((toggle_min.y + toggle_max.y) / 2);
  post_mouse_move(x, y);
  pump_window_events();
  runFrame(toggle_window);
  post_mouse_button(true, true, x, y);
  pump_window_events();
  runFrame(toggle_window);
  post_mouse_button(true, false, x, y);
  pump_window_events();
  runFrame(toggle_window);
  EXPECT_TRUE(toggled);
  post_mouse_move(W - 1, H - 1);
  pump_window_events();
  runFrame(toggle_window);
  EXPECT_TRUE(list_uses(0xFFCC5511));  // button on
  EXPECT_TRUE(list_uses(0xFF000000));  // its text on
}

// A button and a key held as the window loses the focus never see their
// release: the developer windows let them go, and a press that came before
// the loss but after the last frame does not show once the focus is back.
TEST_F(ImGuiBackend, FocusLostReleasesHeldButtonsAndKeys) {
  ImGuiIO& io = ImGui::GetIO();
  post_mouse_button(true, true, 5, 5);
  post_key_change("Left Shift", true);
  pump_window_events();
  runFrame(toggle_window);
  ASSERT_TRUE(io.MouseDown[0]);
  ASSERT_TRUE(io.KeyShift);
  post_mouse_button(false, true, 5, 5);
  post_focus(false);
  pump_window_events();
  ASSERT_FALSE(isAppActive);
  runFrame(toggle_window);
  post_focus(true);
  pump_window_events();
  ASSERT_TRUE(isAppActive);
  runFrame(toggle_window);
  for (int b = 0; b < 3; b++) EXPECT_FALSE(io.MouseDown[b]) << b;
  EXPECT_FALSE(io.KeysDown[0x10]);
  EXPECT_FALSE(io.KeyShift);
}

// A window over the left half of the back buffer: a toggle button and a
// line of text.
ImVec2 half_toggle_centre, half_line_centre;
char half_line[16];
float half_wheel;  // the wheel ImGui saw in the frame
void half_window() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(float(FW) / 2, float(FH)));
  ImGui::Begin("h", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar);
  half_wheel = ImGui::GetIO().MouseWheel;
  ImGui::ToggleButton("T", &toggled);
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  half_toggle_centre = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
  ImGui::InputText("##l", half_line, sizeof half_line);
  a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  half_line_centre = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
  ImGui::End();
}

// What a step of the game reads of the input posted since the last one.
struct GameInput {
  int buttons = 0, keys = 0, wheel = 0, lastKey = 0;
  bool leftPressed = false;
};
GameInput game_input() {
  GameInput g;
  g.lastKey = last_key;
  g.leftPressed = keyDown(VK_LBUTTON);
  g.wheel = getMouseWheel();
  InputEvent e;
  while (getEvent(&e)) {
    g.buttons += e.type == INPUT_BUTTON_DOWN || e.type == INPUT_BUTTON_UP;
    g.keys += e.type == INPUT_KEY_DOWN || e.type == INPUT_KEY_UP;
  }
  return g;
}

// A click or a wheel turn over a window of the GUI reaches the GUI alone,
// also when it comes before any frame showed the pointer over the window;
// beside the window it is the game's. ImGui sees every wheel step, also those
// of several game steps between two frames. An event the GUI took is not the
// game's last key.
TEST_F(ImGuiBackend, AClickOrWheelOverAWindowReachesOnlyTheGui) {
  const struct {
    const char* what;
    bool over;
    int wheelSteps;  // game steps with a wheel step each; 0: a click
  } cases[] = {{"click on the button", true, 0},
               {"click beside the window", false, 0},
               {"wheel over the window", true, 1},
               {"wheel over the window in three steps", true, 3},
               {"wheel beside the window", false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    toggled = false;
    post_mouse_move(FW - 1, FH - 1);
    pump_window_events();
    for (int i = 0; i < 2; i++) runFrame(half_window);
    int x = c.over ? int(half_toggle_centre.x) : FW * 3 / 4, y = int(half_toggle_centre.y);
    post_mouse_move(x, y);
    bool wheel = c.wheelSteps > 0;
    if (!wheel) {
      post_mouse_button(true, true, x, y);
      post_mouse_button(true, false, x, y);
    }
    GameInput g;
    for (int step = 0; step < std::max(c.wheelSteps, 1); step++) {
      if (wheel) post_mouse_wheel(1, x, y);
      pump_window_events();
      GameInput s = game_input();
      g.buttons += s.buttons, g.wheel += s.wheel, g.leftPressed = g.leftPressed || s.leftPressed;
      g.lastKey = s.lastKey;
      clear_input();  // the step's end
    }
    bool gameClick = !c.over && !wheel;
    EXPECT_EQ(g.buttons, gameClick ? 2 : 0);
    EXPECT_EQ(g.leftPressed, gameClick);
    EXPECT_EQ(g.lastKey, gameClick ? VK_LBUTTON : 0);
    EXPECT_EQ(g.wheel, c.over ? 0 : c.wheelSteps);
    runFrame(half_window);
    EXPECT_EQ(half_wheel, float(c.wheelSteps));
    for (int i = 0; i < 2; i++) runFrame(half_window);
    EXPECT_EQ(toggled, c.over && !wheel);
  }
}

// Wheel steps reach ImGui in the frame after them or never: a frame that
// could not give them to a window (the pointer beside the overlay's windows,
// or gone from the program's window) still takes them, or they would pile up
// and scroll whatever the pointer came to later.
TEST_F(ImGuiBackend, WheelStepsLandInTheFrameAfterThemOrNever) {
  const struct {
    const char* what;
    bool besideWindow;  // else over it, the pointer leaving the program's window before the frame
  } cases[] = {{"beside the overlay's window", true}, {"over it, the pointer gone before the frame", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 2; i++) runFrame(half_window);
    int y = int(half_toggle_centre.y);
    int x = c.besideWindow ? FW * 3 / 4 : int(half_toggle_centre.x);
    post_mouse_move(x, y);
    post_mouse_wheel(2, x, y);
    pump_window_events();
    mouse_over = c.besideWindow;
    runFrame(half_window);
    mouse_over = true;
    post_mouse_move(int(half_toggle_centre.x), y);
    pump_window_events();
    float later = 0;
    for (int i = 0; i < 2; i++) runFrame(half_window), later += half_wheel;
    EXPECT_EQ(later, 0.0f) << "the wheel ImGui saw over its window in the frames after";
  }
}

// The windows a click is judged against, as it arrives, are those of the last
// finished frame, also while the next frame is being built: a window first
// shown in that frame takes the click, one that frame no longer showed leaves
// it to the game.
TEST_F(ImGuiBackend, AClickIsJudgedByTheWindowsOfTheLastFinishedFrame) {
  const struct {
    const char* what;
    bool shownBefore, shownLast, inNextFrame;
  } cases[] = {{"window first shown in the last frame", false, true, false},
               {"window gone in the last frame", true, false, false},
               {"next frame begun, window first shown in the last one", false, true, true}};
  runFrame(half_window);
  int x = int(half_toggle_centre.x), y = int(half_toggle_centre.y);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The pointer stays beside the window until the click: no frame blocks the game's mouse.
    post_mouse_move(FW - 1, FH - 1);
    pump_window_events();
    for (int i = 0; i < 2; i++) runFrame(c.shownBefore ? half_window : nullptr);
    runFrame(c.shownLast ? half_window : nullptr);
    if (c.inNextFrame) imgui_new_frame();
    post_mouse_move(x, y);
    post_mouse_button(true, true, x, y);
    post_mouse_button(true, false, x, y);
    pump_window_events();
    EXPECT_EQ(game_input().buttons, c.shownLast ? 0 : 2);
    clear_input();
    if (c.inNextFrame) {
      half_window();
      frame = render_and_read_back(draw_gui, W, H);
    }
    for (int i = 0; i < 2; i++) runFrame(nullptr);
  }
}

// A click into a line of text and the keys typed right after it, before any
// frame showed the click, a space first: the line gets the text and the game
// none of the keys. F5 stays the game's while the line holds the keyboard.
TEST_F(ImGuiBackend, KeysTypedRightAfterAClickIntoALineReachOnlyTheLine) {
  half_line[0] = 0;
  for (int i = 0; i < 2; i++) runFrame(half_window);
  int x = int(half_line_centre.x), y = int(half_line_centre.y);
  post_mouse_move(x, y);
  post_mouse_button(true, true, x, y);
  post_mouse_button(true, false, x, y);
  for (char c : {' ', 'g', 'o'}) post_typed(c);
  pump_window_events();
  EXPECT_EQ(game_input().keys, 0);
  EXPECT_FALSE(keyDown(' '));
  EXPECT_FALSE(keyDown('G'));
  EXPECT_EQ(last_key, 0);
  EXPECT_EQ(last_char, 0);
  clear_input();
  for (int i = 0; i < 4; i++) runFrame(half_window);
  EXPECT_STREQ(half_line, " go");
  post_key_tap("F5");
  pump_window_events();
  EXPECT_TRUE(key_table[0x74] & 1);
}

// Escape tapped right after a click on a button is the game's (it opens the
// game menu), before any frame showed the click and while the button is
// still held down by it, also in a step after the frames that pressed it,
// when ImGui's own flag claims the keyboard: only text typed behind a click
// waits for a line the click may make active, and a pressed button reads no
// key.
TEST_F(ImGuiBackend, EscapeRightAfterAClickOnAButtonIsTheGames) {
  const struct {
    const char* what;
    int framesBetween;
    bool released;  // the button's release came with its press
  } cases[] = {{"before any frame showed the click", 0, true},
               {"after the frame that pressed the button", 1, true},
               {"the button held down over two frames", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 2; i++) runFrame(half_window);
    int x = int(half_toggle_centre.x), y = int(half_toggle_centre.y);
    post_mouse_move(x, y);
    post_mouse_button(true, true, x, y);
    if (c.released) post_mouse_button(true, false, x, y);
    pump_window_events();
    for (int i = 0; i < c.framesBetween; i++) runFrame(half_window);
    imgui_update();  // a step
    post_key_tap("Escape");
    pump_window_events();
    EXPECT_TRUE(keyDown(0x1B));
    EXPECT_EQ(game_input().keys, 2);
    clear_input();
    if (!c.released) post_mouse_button(true, false, x, y);
    for (int i = 0; i < 2; i++) runFrame(half_window);
  }
}

// A window with a modal popup, open while `modal_wanted`.
bool modal_wanted;
void modal_window() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(float(FW), float(FH)));
  ImGui::Begin("m", nullptr, ImGuiWindowFlags_NoTitleBar);
  if (modal_wanted && !ImGui::IsPopupOpen("p")) ImGui::OpenPopup("p");
  if (ImGui::BeginPopupModal("p")) {
    ImGui::Text("modal");
    if (!modal_wanted) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::End();
}

// While a modal popup is open the GUI holds the keyboard: Escape is its own,
// not the game's, although no item is active.
TEST_F(ImGuiBackend, EscapeWhileAModalPopupIsOpenIsTheGuis) {
  modal_wanted = true;
  for (int i = 0; i < 2; i++) runFrame(modal_window);
  imgui_update();  // a step
  post_key_tap("Escape");
  pump_window_events();
  EXPECT_FALSE(keyDown(0x1B));
  EXPECT_EQ(game_input().keys, 0);
  clear_input();
  modal_wanted = false;
  for (int i = 0; i < 2; i++) runFrame(modal_window);
}

// A window that asks the keyboard focus every frame for a button, which
// never takes the keyboard.
bool key_g_seen;
void focus_asking_window() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(float(FW), float(FH)));
  ImGui::Begin("f", nullptr, ImGuiWindowFlags_NoTitleBar);
  ImGui::Button("b");
  ImGui::SetKeyboardFocusHere(-1);
  key_g_seen = key_g_seen || ImGui::IsKeyDown('G');
  ImGui::End();
}

// Keys wait while the GUI moves its keyboard focus, but only for the frame a
// move takes: a move asked for again and again holds them no longer, from the
// game or the GUI. A key pressed after the second frame that began with the
// move asked for is the game's too, although the GUI reads its text.
TEST_F(ImGuiBackend, KeysAreNotHeldForAFocusThatNeverArrives) {
  key_g_seen = false;
  for (int i = 0; i < 3; i++) runFrame(focus_asking_window);
  post_typed('g');
  pump_window_events();
  EXPECT_EQ(game_input().keys, 2) << "the key's press and release reach the game";
  clear_input();
  for (int i = 0; i < 4; i++) runFrame(focus_asking_window);
  EXPECT_TRUE(key_g_seen);
}

char console_line[32];
int lines_entered;
void console_window() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(float(FW), float(FH)));
  ImGui::Begin("c", nullptr, ImGuiWindowFlags_NoTitleBar);
  if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  if (ImGui::InputText("##line", console_line, sizeof console_line, ImGuiInputTextFlags_EnterReturnsTrue))
    lines_entered++;
  ImGui::End();
}

// At a couple of frames a second several steps pass between frames, and each
// step clears the game's input: a console line typed meanwhile, with a typo
// mended by Backspace and sent by Return, still arrives whole and in order.
TEST_F(ImGuiBackend, KeysTypedBetweenSlowFramesAllArriveInOrder) {
  console_line[0] = 0;
  lines_entered = 0;
  for (int i = 0; i < 2; i++) runFrame(console_window);  // the line takes the keyboard
  // Each step's keys: the text typed, then a key tapped (null for none).
  const struct {
    const char* text;
    const char* key;
  } steps[] = {{"save", nullptr}, {"_gamx", "Backspace"}, {"e()", nullptr}, {"", "Return"}};
  for (const auto& step : steps) {
    for (const char* c = step.text; *c; c++) post_typed(*c);
    if (step.key) post_key_tap(step.key);
    pump_window_events();
    clear_input();
  }
  for (int i = 0; i < 12; i++) runFrame(console_window);
  EXPECT_STREQ(console_line, "save_game()");
  EXPECT_EQ(lines_entered, 1);
}

// A console whose line, emptied when Return sends it, asks the keyboard back
// whenever it lost it.
std::vector<std::string> lines_sent;
void sending_console_window() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(float(FW), float(FH)));
  ImGui::Begin("s", nullptr, ImGuiWindowFlags_NoTitleBar);
  if (ImGui::InputText("##line", console_line, sizeof console_line, ImGuiInputTextFlags_EnterReturnsTrue)) {
    lines_sent.push_back(console_line);
    console_line[0] = 0;
  }
  if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere(-1);
  ImGui::End();
}

// After Return the line gives the keyboard up and takes it back over the
// frames a focus move takes (the request, then the activation): keys typed
// right after Return wait for every one of them and reach the line.
TEST_F(ImGuiBackend, KeysTypedRightAfterReturnWaitForTheLine) {
  console_line[0] = 0;
  lines_sent.clear();
  for (int i = 0; i < 3; i++) runFrame(sending_console_window);
  for (const char* c = "ab"; *c; c++) post_typed(*c);
  post_key_tap("Return");
  for (const char* c = "cd"; *c; c++) post_typed(*c);
  post_key_tap("Return");
  pump_window_events();
  clear_input();
  for (int i = 0; i < 12; i++) runFrame(sending_console_window);
  EXPECT_EQ(lines_sent, (std::vector<std::string>{"ab", "cd"}));
}

// A button above a line that asks the keyboard once when told to.
bool line_asks_focus;
int button_presses;
bool line_active, line_focused;
void button_over_line_window() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(float(FW), float(FH)));
  ImGui::Begin("f", nullptr, ImGuiWindowFlags_NoTitleBar);
  if (ImGui::Button("b", ImVec2(float(FW), 16))) button_presses++;
  ImGui::InputText("##line", console_line, sizeof console_line);
  line_active = ImGui::IsItemActive();
  line_focused = ImGui::IsItemFocused();
  if (line_asks_focus) ImGui::SetKeyboardFocusHere(-1);
  line_asks_focus = false;
  ImGui::End();
}

// A click ends a keyboard focus move not yet carried out: in the frame the
// line's activation comes, the button clicked gets its press and the line
// stays inactive, where the activation took the click's button from it.
TEST_F(ImGuiBackend, AClickCancelsAFocusMoveNotYetCarriedOut) {
  console_line[0] = 0;
  button_presses = 0;
  post_mouse_move(FW / 2, 8);
  pump_window_events();
  runFrame(button_over_line_window);
  line_asks_focus = true;
  runFrame(button_over_line_window);
  post_mouse_button(true, true, FW / 2, 8);
  post_mouse_button(true, false, FW / 2, 8);
  pump_window_events();
  for (int i = 0; i < 3; i++) runFrame(button_over_line_window);
  EXPECT_EQ(button_presses, 1);
  EXPECT_FALSE(line_active);
  EXPECT_FALSE(line_focused);
}

// Only the frame of a click ends a focus move: a button held down from an
// earlier frame, over the button above the line, lets the move land.
TEST_F(ImGuiBackend, AButtonHeldDownLetsAFocusMoveLand) {
  console_line[0] = 0;
  post_mouse_move(FW / 2, 8);
  post_mouse_button(true, true, FW / 2, 8);
  pump_window_events();
  for (int i = 0; i < 2; i++) runFrame(button_over_line_window);
  line_asks_focus = true;
  for (int i = 0; i < 3; i++) runFrame(button_over_line_window);
  EXPECT_TRUE(line_active);
  post_mouse_button(true, false, FW / 2, 8);
  pump_window_events();
  runFrame(button_over_line_window);
}

TEST_F(ImGuiBackend, IniLeftAloneAfterAFatalError) {
  std::string ini = imgui_ini_path();
  for (bool fatal : {true, false}) {
    SCOPED_TRACE(fatal);
    std::ofstream(ini) << "; kept\n";
    ImGui::GetIO().IniFilename = imgui_ini_path();
    runFrame([] { lines_window(1); });
    fatal_error_happened = fatal;
    close_imgui();
    fatal_error_happened = false;
    EXPECT_EQ(read_file(ini) == "; kept\n", fatal);
    init_imgui();
    ImGui::GetIO().IniFilename = nullptr;
  }
}

TEST_F(ImGuiBackend, ImGuiAssertionIsFatal) {
  imgui_new_frame();
  EXPECT_EXIT(ImGui::End(), ::testing::ExitedWithCode(100), "imgui\\.cpp\\([0-9]+\\): failed ASSERT\\(");
  // ImGui's inline header code takes the same road.
  ImVector<int> empty;
  EXPECT_EXIT(empty[0] = 1, ::testing::ExitedWithCode(100), "imgui\\.h\\([0-9]+\\): failed ASSERT\\(");
  ImGui::EndFrame();
  imgui_frame_rendered = true;
}

}  // namespace
