// A click ends a keyboard focus move the GUI has not carried out yet: the
// focus goes where the click put it. The console asks the focus for its line
// of text while the pointer is over it or after Return; carried out in the
// frame of a click on a menu of the main menu bar, the move gave the line's
// window the focus and so closed the menu the click had just opened.
#pragma once

// Right after ImGui::NewFrame.
void imgui_click_ends_focus_move();
