// The style's half-transparent window background lets the game show through
// the tools, but where one window lies over another the lower one's text
// showed through too, the two texts printed over each other (the curve editor
// over the console, the Debug menu over a script's window). A window, popup or
// menu that covers part of a window drawn before it, or part of a picture the
// game drew under the tools (the developer camera's map, the error bar), gets
// an opaque background. Windows the pointer cannot reach (a full-screen
// background, a fading message) are neither.
#pragma once

// A picture drawn under this frame's windows, in display pixels; noted only
// between imgui_new_frame and imgui_render, and forgotten at the render.
void imgui_note_picture_under_windows(float x0, float y0, float x1, float y1);
// After ImGui::EndFrame, when the windows' order is final; before ImGui::Render.
void imgui_opaque_covering_windows();
