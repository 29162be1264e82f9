// GUI costs on generated screens: restyle forced, clean and with one dirty
// leaf on 2,000 widgets; screen input per mouse move against a plain walk of
// the same tree; filling the GUI batch with a 200-widget menu. Prints figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_device.h"
#include "d3d_device.h"
#include "demoScreen.h"
#include "distFont.h"
#include "guiStdBehaviors.h"
#include "misc/qy_time.h"
#include "widgetKinds.h"

void on_gui_element_destroyed(BaseGuiElement*) {}

namespace {

// Microseconds of the fastest of `runs` calls.
double best_us(int runs, const std::function<void()>& f) {
  double best = 1e30;
  for (int i = 0; i < runs; i++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count());
  }
  return best;
}

// 40 stacked panels of 49 buttons: 2,000 widgets with the root and the menu.
KitScreen* big_screen(int panels, int perPanel) {
  auto* screen = new KitScreen;
  auto* root = new Panel("root");
  for (int p = 0; p < panels; p++) {
    auto* panel = new Panel("menu");
    panel->x = float(p % 8) * 160, panel->y = float(p / 8) * 190, panel->w = 150, panel->h = 180;
    panel->stack = true;
    for (int b = 0; b < perPanel; b++) {
      auto* button = new PushButton("b", "widget", "Item");
      button->h = 3;
      panel->addChild(button);
    }
    root->addChild(panel);
  }
  screen->root = root;
  screen->style = &common_style;
  return screen;
}

int count(BaseGuiElement* e) {
  int n = 1;
  for (BaseGuiElement* c : e->children) n += count(c);
  return n;
}

// The plain walk: every element's rect tested, the last one containing the point.
BaseGuiElement* walk(BaseGuiElement* e, float x, float y) {
  BaseGuiElement* hit = gui_rect_contains(e->rect, x, y) ? e : nullptr;
  for (BaseGuiElement* c : e->children)
    if (BaseGuiElement* h = walk(c, x, y)) hit = h;
  return hit;
}

void restyle_figures(KitScreen* screen) {
  GuiElement* root = static_cast<GuiElement*>(screen->root);
  double forced = best_us(20, [&] { common_style.restyle(root, true); });
  double clean = best_us(200, [&] { common_style.restyle(root, false); });
  BaseGuiElement* leaf = screen->root->children[7]->children[11];
  double dirty = best_us(200, [&] {
    leaf->styleDirty = true;
    common_style.restyle(root, false);
  });
  printf("restyle of %d widgets: forced %.1f us, clean %.2f us (%.2f%% of forced, goal <= 2%%), one dirty leaf %.2f us\n",
         count(screen->root), forced, clean, 100 * clean / forced, dirty);
}

void input_figures(KitScreen* screen) {
  const int moves = 256;
  auto queue_moves = [&] {
    for (int i = 0; i < moves; i++) {
      InputEvent e = {};
      e.type = INPUT_MOUSE_MOVE, e.x = float(i * 37 % d3d_wd), e.y = float(i * 53 % d3d_ht);
      queue_input_event(e);
    }
  };
  double input = best_us(20, [&] {
    queue_moves();
    screen->processInput();
  }) / moves;
  volatile uintptr_t sink = 0;
  double plain = best_us(20, [&] {
    for (int i = 0; i < moves; i++) sink = sink + uintptr_t(walk(screen->root, float(i * 37 % d3d_wd), float(i * 53 % d3d_ht)));
  }) / moves;
  printf("processInput per mouse move: %.2f us; plain recursive walk %.2f us (%.2fx, goal <= 3x)\n", input, plain,
         input / plain);
}

void batch_figures() {
  KitScreen* menu = big_screen(4, 50);
  menu->restyle();
  menu->setGeometry();
  double fill = best_us(50, [&] {
    gui_batch.clear();
    menu->rootWidget()->draw(gui_batch);
  });
  printf("filling gui_batch with %d widgets (boxes and text): %.1f us (goal < 500 us), %d groups\n",
         count(menu->root) - 5, fill, gui_batch.groups.size());
  gui_batch.clear();
  delete menu;
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  open_bench_device();
  init_dist_fonts();
  if (!default_font.load("ui/font.fnt")) fprintf(stderr, "no distance-field font: text is not measured\n");
  register_std_behaviors();
  add_demo_sheets(common_style);
  mouse_over = true;
  KitScreen* screen = big_screen(40, 49);
  screen->restyle();
  screen->setGeometry();
  restyle_figures(screen);
  input_figures(screen);
  batch_figures();
  delete screen;
  common_style.clear();
  close_dist_fonts();
  return 0;
}
