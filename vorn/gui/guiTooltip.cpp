/*
 * Each call copies its table entry to a local, tests it, then calls it.
 */
#include "guiTooltip.h"

#include "gen/gameobjFuncTable.h"

void show_tooltip(const char* text, __m128 rect) {
  if (auto show = gameobj_func_table.show_tooltip) show(text, rect);
}

void hide_tooltip() {
  if (auto hide = gameobj_func_table.hide_tooltip) hide();
}
