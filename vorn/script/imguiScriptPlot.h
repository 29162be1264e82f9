// "ImGuiPlotLines" and "ImGuiPlotHistogram": ImGui asks a script function for
// each value. A failing getter never unwinds through ImGui: its error is kept,
// the remaining values plot as 0, and the error is raised after ImGui returns.
#pragma once

#include "squirrel.h"

void imgui_plot_lines(SQVM* vm, const char* label);
void imgui_plot_histogram(SQVM* vm, const char* label);
