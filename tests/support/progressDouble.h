// A double of the loading screen's show_progress for tests that link no scene.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Every call, in order: the text ("" for null) and the progress.
extern std::vector<std::pair<std::string, float>> progress_calls;

void show_progress(const char* text, float progress);
