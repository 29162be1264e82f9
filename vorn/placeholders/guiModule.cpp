#include "guiModule.h"

#include "gen/gameobjFuncTable.h"

// The GUI runtime's tooltip calls go to the module's entries while it is bound.
void hide_tooltip() {
  if (gameobj_func_table.hide_tooltip) gameobj_func_table.hide_tooltip();
}

void show_tooltip(const char* text, __m128 rect) {
  if (gameobj_func_table.show_tooltip) gameobj_func_table.show_tooltip(text, rect);
}
