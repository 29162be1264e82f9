/*
 * Feeds synthetic SDL events through the window layer. The fixture's helpers push events onto
 * SDL's queue, pump() hands them as messages to the window procedure, and the tests then read key
 * states, characters, mouse data and the recorded events. clear_input() plays the end of a main
 * loop step: it drops the per-step bits but not which keys are held. Nearly all of this state is
 * global, so each test starts from a reset and lets go of its keys at the end.
 */
#include "input.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "appSettings.h"
#include "doubles.h"
#include "mainLoop.h"
#include "window.h"

namespace {

// Synthetic SDL events through the window layer into the window procedure.
class Input : public ::testing::Test {
 protected:
  bool quit = false;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    register_window_class();
    register_raw_mouse_input();
    init_input(nullptr);
    // Drains whatever is already queued and then clears its effects, because the tests count
    // events exactly.
    pump();
    clear_input();
    reset_raw_mouse_delta();
    blockKeyboardInput(false);
    blockMouseInput(false);
    isFullscreen = false;
    window_mode_change_pending = false;
    // Mouse positions are expected to clamp to this size, so x = 700 becomes 639.
    d3d_wd = 640, d3d_ht = 480;
  }
  void TearDown() override {
    releaseAll();
    // Comes after the releases, which record events of their own.
    clear_input();
  }

  // Pushed events bypass SDL's own keyboard state, so the repeat flag and the modifiers have to be
  // given by hand.
  void key(SDL_Scancode sc, bool down, bool repeat = false, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  void text(const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    snprintf(e.text.text, sizeof e.text.text, "%s", t);
    SDL_PushEvent(&e);
  }
  void motion(int x, int y, int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x, e.motion.y = y, e.motion.xrel = dx, e.motion.yrel = dy;
    SDL_PushEvent(&e);
  }
  void button(Uint8 b, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = b, e.button.x = x, e.button.y = y;
    SDL_PushEvent(&e);
  }
  void wheel(float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    // The fraction survives only here; for a turn of 0.5 the integer field below is 0.
    e.wheel.preciseY = y;
    e.wheel.y = int(y);
    e.wheel.mouseX = 5, e.wheel.mouseY = 6;
    SDL_PushEvent(&e);
  }
  void pump() {
    WinMsg m;
    while (win_peek_message(&m)) {
      // A quit message is noted and not dispatched; the loop goes on until the queue is empty.
      if (m.message == WM_QUIT)
        quit = true;
      else
        win_dispatch_message(m);
    }
  }
  // Empties the queue, so a second call returns only what came later.
  std::vector<InputEvent> events() {
    std::vector<InputEvent> v;
    InputEvent e;
    while (getEvent(&e)) v.push_back(e);
    return v;
  }
  // Alt held over Enter pressed and let go `presses` times, the first press
  // held for `repeats` repeats.
  void altEnterBurst(int presses, int repeats = 0) {
    key(SDL_SCANCODE_LALT, true, false, KMOD_LALT);
    for (int i = 0; i < presses; i++) {
      key(SDL_SCANCODE_RETURN, true, false, KMOD_LALT);
      for (int r = 0; i == 0 && r < repeats; r++) key(SDL_SCANCODE_RETURN, true, true, KMOD_LALT);
      key(SDL_SCANCODE_RETURN, false, false, KMOD_LALT);
      // Each press is handled before the next is queued, but nextStep() is not called between
      // them, so a switch stays pending across the burst.
      pump();
    }
    key(SDL_SCANCODE_LALT, false);
    pump();
  }
  // What the main loop's next step does with a pending switch.
  static void nextStep() {
    if (!window_mode_change_pending) return;
    // Cleared before the switch is applied, so a request made during it would stay pending for the
    // following step.
    window_mode_change_pending = false;
    apply_window_mode();
  }
  // Leaves no key or button down for the next test.
  void releaseAll() {
    const SDL_Scancode keys[] = {SDL_SCANCODE_A, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT,
                                 SDL_SCANCODE_RETURN, SDL_SCANCODE_C};
    for (SDL_Scancode k : keys) key(k, false);
    button(SDL_BUTTON_LEFT, false, 0, 0);
    pump();
  }
};

TEST_F(Input, AutoRepeatSetsTheDownBitOncePerStep) {
  key(SDL_SCANCODE_A, true);
  key(SDL_SCANCODE_A, true, true);
  key(SDL_SCANCODE_A, true, true);
  pump();
  EXPECT_TRUE(keyDown('A'));
  EXPECT_FALSE(keyUp('A'));
  std::vector<InputEvent> ev = events();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].type, INPUT_KEY_DOWN);
  EXPECT_EQ(ev[0].key, 'A');
  EXPECT_EQ(ev[0].scan, 0x1E);
  EXPECT_EQ(ev[0].flags & INPUT_REPEAT, 0);
  EXPECT_EQ(ev[1].flags & INPUT_REPEAT, INPUT_REPEAT);
  clear_input();
  // A repeat in a new step is not a fresh press: keyDown() stays false while getKeyState() still
  // reports the key as held.
  key(SDL_SCANCODE_A, true, true);
  pump();
  EXPECT_FALSE(keyDown('A'));
  EXPECT_TRUE(getKeyState('A'));
}

TEST_F(Input, PressAndReleaseWithinOneStep) {
  key(SDL_SCANCODE_A, true);
  key(SDL_SCANCODE_A, false);
  pump();
  // Both bits are kept for the step, so a tap shorter than a step is not missed even though the
  // key is up again.
  EXPECT_TRUE(keyDown('A'));
  EXPECT_TRUE(keyUp('A'));
  EXPECT_FALSE(getKeyState('A'));
  clear_input();
  EXPECT_FALSE(keyDown('A'));
  EXPECT_FALSE(keyUp('A'));
  EXPECT_EQ(getKey(), 0);
}

TEST_F(Input, CharactersComeFromTextAndKeys) {
  // The held keys go down first, then the tested key with its text, if any. Return and Ctrl+C get
  // their characters, 13 and 3, without a text event. UTF-8 text is decoded to one code, so C3 A9
  // gives 0xE9, while the three-byte character in the last row is expected as 0.
  struct Case {
    std::vector<SDL_Scancode> held;
    Uint16 mod;
    SDL_Scancode sc;
    const char* text;
    int ch;
    int flags;
  } cases[] = {
      {{}, 0, SDL_SCANCODE_A, "a", 'a', 0},
      {{SDL_SCANCODE_LSHIFT}, KMOD_LSHIFT, SDL_SCANCODE_A, "A", 'A', INPUT_SHIFT},
      {{}, 0, SDL_SCANCODE_RETURN, nullptr, 13, 0},
      {{SDL_SCANCODE_LCTRL}, KMOD_LCTRL, SDL_SCANCODE_C, nullptr, 3, INPUT_CTRL},
      {{}, 0, SDL_SCANCODE_A, "\xC3\xA9", 0xE9, 0},
      {{}, 0, SDL_SCANCODE_A, "\xE2\x82\xAC", 0, 0},
  };
  for (const Case& c : cases) {
    for (SDL_Scancode h : c.held) key(h, true, false, c.mod);
    key(c.sc, true, false, c.mod);
    if (c.text) text(c.text);
    key(c.sc, false, false, c.mod);
    for (SDL_Scancode h : c.held) key(h, false);
    pump();
    int peek[8];
    // Every press takes a slot, a held modifier's too. With Shift held the tested character is
    // therefore second, yet getChar() is expected to return it at once.
    ASSERT_EQ(peekTextInput(peek, 8), int(c.held.size()) + 1);
    EXPECT_EQ(peek[c.held.size()], c.ch);
    EXPECT_EQ(getChar(), c.ch);
    std::vector<InputEvent> ev = events();
    // The held keys are released last, so the tested key's press and release follow directly after
    // the held presses.
    const InputEvent& down = ev[c.held.size()];
    const InputEvent& up = ev[c.held.size() + 1];
    EXPECT_EQ(down.ch, c.ch);
    EXPECT_EQ(up.type, INPUT_KEY_UP);
    // The release repeats the character of its press, although the text arrived between the two.
    EXPECT_EQ(up.ch, c.ch);
    EXPECT_EQ(down.flags & (INPUT_SHIFT | INPUT_CTRL), c.flags);
    clear_input();
  }
}

TEST_F(Input, WheelStepsTruncateAndAdd) {
  const float turns[] = {1.0f, 0.5f, -2.0f, 3.0f};
  // Each event is cut towards zero on its own: 0.5 counts as 0, and the total is 1 + 0 - 2 + 3 =
  // 2.
  const int steps[] = {1, 0, -2, 3};
  for (float t : turns) wheel(t);
  pump();
  std::vector<InputEvent> ev = events();
  ASSERT_EQ(ev.size(), 4u);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(ev[i].type, INPUT_WHEEL);
    EXPECT_EQ(ev[i].wheel, steps[i]);
    EXPECT_EQ(ev[i].key, 0);
    EXPECT_EQ(ev[i].x, 5.0f);
  }
  EXPECT_EQ(getMouseWheel(), 2);
  blockMouseInput(true);
  EXPECT_EQ(getMouseWheel(), 0);
  blockMouseInput(false);
  // Reading while blocked throws the total away, so unblocking does not bring the 2 back.
  EXPECT_EQ(mouse_wheel, 0);
}

TEST_F(Input, MousePositionsClampAndButtonUpReturnsToLastMove) {
  motion(700, -5, 3, -4);
  motion(20, 30, 2, 1);
  button(SDL_BUTTON_LEFT, true, 25, 35);
  button(SDL_BUTTON_LEFT, false, 90, 95);
  pump();
  std::vector<InputEvent> ev = events();
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].type, INPUT_MOUSE_MOVE);
  EXPECT_EQ(ev[0].x, 639.0f);
  EXPECT_EQ(ev[0].y, 0.0f);
  EXPECT_EQ(ev[2].type, INPUT_BUTTON_DOWN);
  EXPECT_EQ(ev[2].key, 1);
  EXPECT_EQ(ev[2].x, 25.0f);
  EXPECT_EQ(ev[2].flags & INPUT_LBUTTON, INPUT_LBUTTON);
  EXPECT_EQ(ev[3].type, INPUT_BUTTON_UP);
  // The release was sent at 90, 95 but reports 20, 30, the place of the last motion event.
  EXPECT_EQ(ev[3].x, 20.0f);
  EXPECT_EQ(ev[3].y, 30.0f);
  EXPECT_TRUE(keyDown(1));
  EXPECT_TRUE(keyUp(1));
  EXPECT_FALSE(mouse_captured);
  float dx, dy;
  get_raw_mouse_delta(&dx, &dy);
  // Raw motion adds up the relative values without clamping: 3 + 2 = 5 and -4 + 1 = -3.
  EXPECT_EQ(dx, 5.0f);
  EXPECT_EQ(dy, -3.0f);
  clear_input();
  get_raw_mouse_delta(&dx, &dy);
  EXPECT_EQ(dx, 5.0f);  // raw motion outlives the step
}

TEST_F(Input, AltEnterSwitchesModeWithoutKeyEventAndAltF4Quits) {
  key(SDL_SCANCODE_LALT, true, false, KMOD_LALT);
  key(SDL_SCANCODE_RETURN, true, false, KMOD_LALT);
  pump();
  std::vector<InputEvent> ev = events();
  // Only Alt itself is recorded; the Enter that asked for the switch leaves no event.
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].key, VK_MENU);
  EXPECT_EQ(ev[0].flags & INPUT_ALT, INPUT_ALT);
  EXPECT_TRUE(window_mode_change_pending);
  EXPECT_TRUE(window_mode_want_fullscreen);
  EXPECT_FALSE(quit);
  key(SDL_SCANCODE_F4, true, false, KMOD_LALT);
  pump();
  EXPECT_TRUE(quit);
}

// Alt+Enter pressed again before the main loop's next step has applied the
// last switch toggles the mode that press asked for, so the presses of a
// burst alternate; a held key's repeats are no presses.
TEST_F(Input, EachAltEnterTogglesTheModeTheLastPressAskedFor) {
  struct Case {
    bool fullscreen;
    int presses, repeats;  // repeats after the first press
  } cases[] = {{false, 1, 0}, {false, 2, 0}, {false, 3, 0}, {false, 10, 0},
               {true, 1, 0},  {true, 10, 0},  {false, 1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fullscreen << " " << c.presses << " " << c.repeats);
    isFullscreen = c.fullscreen;
    altEnterBurst(c.presses, c.repeats);
    nextStep();
    // An odd number of presses flips the mode and an even one keeps it: 3 presses from a window
    // end in fullscreen, 10 end in a window. One press with 5 repeats counts as one.
    EXPECT_EQ(isFullscreen, c.fullscreen != (c.presses % 2 == 1));
  }
}

// An even burst asks for the mode the program is in: nothing is left for the
// next step, so the device is not reset and the window stays where it was
// put, away from where a switch to a window would centre it.
TEST_F(Input, AnEvenBurstOfAltEnterResetsNothingAndMovesNoWindow) {
  // The position is off-centre on purpose, so that a centring move would show.
  SDL_Window* window = SDL_CreateWindow("burst", 37, 41, 300, 200, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  app_hwnd = window;
  app_screen_wd = 300, app_screen_ht = 200;
  // Takes the events of the window's creation out of the queue before the bursts begin.
  pump();
  for (bool fullscreen : {false, true})
    for (int presses : {2, 10}) {
      SCOPED_TRACE(testing::Message() << fullscreen << " " << presses);
      isFullscreen = fullscreen;
      resize_calls.clear();
      altEnterBurst(presses);
      EXPECT_FALSE(window_mode_change_pending);
      nextStep();
      EXPECT_TRUE(resize_calls.empty()) << "a device reset";
      WinRect r = win_get_window_rect(window);
      EXPECT_EQ(r.left, 37);
      EXPECT_EQ(r.top, 41);
      EXPECT_EQ(r.right - r.left, 300);
    }
  // Reset before the window is destroyed, so the global does not point at a dead window.
  app_hwnd = nullptr;
  app_screen_wd = app_screen_ht = 0;
  SDL_DestroyWindow(window);
}

TEST_F(Input, CloseRequestEndsTheMainLoopThroughThePump) {
  quit_requested = false;
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  processInput();
  EXPECT_TRUE(quit_requested);
  EXPECT_FALSE(isAppActive);
  // The flag is global and would end a main loop started later in this process.
  quit_requested = false;
}

TEST_F(Input, BlockedKindsAreDiscarded) {
  key(SDL_SCANCODE_A, true);
  motion(1, 2, 0, 0);
  button(SDL_BUTTON_LEFT, true, 1, 2);
  pump();
  blockKeyboardInput(true);
  EXPECT_FALSE(keyDown('A'));
  // Blocking one kind leaves the other alone: the left button, key code 1, still reads as pressed.
  EXPECT_TRUE(keyDown(1));
  EXPECT_EQ(getKey(), 0);
  int peek[4];
  EXPECT_EQ(peekTextInput(peek, 4), 0);
  std::vector<InputEvent> ev = events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].type, INPUT_MOUSE_MOVE);
  blockKeyboardInput(false);
  EXPECT_TRUE(events().empty());  // discarded, not kept
  blockMouseInput(true);
  EXPECT_FALSE(keyDown(1));
}

TEST_F(Input, WindowClassNamesTheApplication) {
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_APP_NAME), "QuelmarWorldsWindow");
}

// Codes outside 0 to 255 give "?", and a code without a name gives '#' and its two hex digits.
// Counting the entries that do not start with '#' makes any name added or lost show up.
TEST_F(Input, KeyNames) {
  const struct {
    int vk;
    const char* name;
  } cases[] = {{300, "?"}, {-1, "?"}, {0x3A, "#3A"}, {0x00, "#00"}, {0xFF, "#FF"}, {0x01, "Left Mouse Button"},
               {0x41, "A"}, {0x69, "NumPad 9"}, {0x7B, "F12"}, {0xDE, "Apostrophe"}, {0x6C, "#6C"}};
  for (const auto& c : cases) EXPECT_STREQ(getKeyName(c.vk), c.name) << c.vk;
  int named = 0;
  for (int i = 0; i < 256; i++) named += key_names[i][0] != '#';
  EXPECT_EQ(named, 102);
}

TEST_F(Input, SizeAndActivationMessages) {
  resize_calls.clear();
  wnd_proc(nullptr, WM_SIZE, SIZE_RESTORED, make_lparam(800, 600));
  wnd_proc(nullptr, WM_SIZE, SIZE_MINIMIZED, 0);
  isFullscreen = true;
  wnd_proc(nullptr, WM_SIZE, SIZE_RESTORED, make_lparam(300, 200));
  isFullscreen = false;
  // Only the first message resizes the device; the minimised one and the one sent in fullscreen
  // are ignored.
  ASSERT_EQ(resize_calls.size(), 1u);
  EXPECT_EQ(resize_calls[0], (ResizeCall{800, 600, false, false}));
  isAppActive = false;
  wnd_proc(nullptr, WM_ACTIVATE, WA_ACTIVE | (1 << 16), 0);  // minimised
  EXPECT_FALSE(isAppActive);
  wnd_proc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_TRUE(isAppActive);
  wnd_proc(nullptr, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(isAppActive);
  // Returning 1 tells the system that the background has been dealt with, so it does not erase it.
  EXPECT_EQ(wnd_proc(nullptr, WM_ERASEBKGND, 0, 0), 1);
}

}  // namespace
