// Credits.
#include "menuKit.h"
#include "menus.h"

namespace {
const char* const credit_lines[] = {
    "A game of shaping living worlds",
    "Engine, tools and sample worlds by the Quelmar developers",
    "Text drawn with DejaVu Sans",
    "Built on SDL2, PhysicsFS, Dear ImGui, libpng and zlib",
};
}

// Each credit line becomes its own label, stacked in array order above the back button, so adding
// a line to the array needs no change here.
BaseGuiScreen* build_credits_menu() {
  Panel* col;
  KitScreen* screen = new_menu_screen("credits_menu", "Credits", 900, 480, &col);
  for (const char* line : credit_lines) menu_label(col, nullptr, "note", line, 44);
  back_button(screen, col, [] { open_main_menu(); });
  return screen;
}
