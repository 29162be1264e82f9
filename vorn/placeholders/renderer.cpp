#include "renderer.h"

void free_all_pclouds() {}
void reload_pclouds(bool) {}
