#include "guiModule.h"

void hide_tooltip() {}
void show_tooltip(const char*, __m128) {}
