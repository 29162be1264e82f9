// What scripts opened on ImGui's stacks, in the order they opened it, so that a
// pop without its push is a script error and leftovers can be closed in order.
#pragma once

enum class ImguiOpen : char { Window = 'w', Group = 'g', Id = 'i', Color = 'c' };

void script_imgui_opened(ImguiOpen kind);
// Throws a script error unless `count` entries of `kind` are open inside the
// innermost script window (or at the top, outside any); then forgets them.
void script_imgui_closing(ImguiOpen kind, int count, const char* call);
