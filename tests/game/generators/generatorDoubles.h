// What the generator tests bring in place of the scene and the renderers.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct PointCloud;

// Every show_progress call, in order.
extern std::vector<std::pair<std::string, float>> progress_calls;
