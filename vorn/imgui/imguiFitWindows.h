// The GUI's windows open inside the display, below the main menu bar and the
// error bar, which the developer overlay shows under its menu bar: one that
// appears outside it, laid out for a larger display (the console's 800 x 600,
// a script window's contents, a place kept in "imgui.ini"), or any window when
// the display changed size, is moved and shrunk into it. Off a small display,
// a window's lower part (the console's input line) was out of reach. A window
// that appears outside is not drawn where it stood. Moved later, a window goes
// wherever it is dragged. A window shown for the first time (no place kept)
// opens clear of the windows already there where the display has room, shrunk
// if it must be, and where there is none, at the place where it covers the
// least of them: ImGui would open it over them, at the place it gives every
// new window. A place kept for another display size, in "imgui.ini" or before
// the display changed, is taken as a first use's when the window next shows:
// a layout kept at 640 x 360, where the windows must overlap, spreads out at
// 1280 x 720. A collapsed window is placed as it stands expanded: placed by
// its title bar below the others at 1600 x 1000, it ran off the display's
// bottom when expanded. An error that comes to the bar, or a longer one, moves
// the windows lying over it below it: under the console, its message went
// unread.
#pragma once

// Before the first frame: "imgui.ini" keeps the display size its layout was made for.
void imgui_keep_layout_display_size();
// After the frame's windows are submitted, before ImGui::Render.
void imgui_fit_windows_into_display();
