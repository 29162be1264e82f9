/*
 * Appends progress reports to a global list, never cleared here.
 */
#include "progressDouble.h"

std::vector<std::pair<std::string, float>> progress_calls;

// Null must be replaced: std::string cannot be built from it.
void show_progress(const char* text, float progress) { progress_calls.emplace_back(text ? text : "", progress); }
