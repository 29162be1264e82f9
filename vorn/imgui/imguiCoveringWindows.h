// The style's half-transparent window background lets the game show through
// the tools, but where one window lies over another the lower one's text
// showed through too, the two texts printed over each other (the curve editor
// over the console, the Debug menu over a script's window). A window, popup or
// menu that covers part of a window drawn before it gets an opaque background.
// Windows the pointer cannot reach (a full-screen background, a fading
// message) are neither.
#pragma once

// After ImGui::EndFrame, when the windows' order is final; before ImGui::Render.
void imgui_opaque_covering_windows();
