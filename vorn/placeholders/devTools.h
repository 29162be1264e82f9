// Placeholder for the developer tools (subsystem 12) until they provide it:
// whether the ImGui developer tools are shown (always false here), their
// start-up, per-frame and shutdown hooks, and the generator viewer's
// once-a-second file check (nothing to check). With "devkeys" set the frame
// hook shows a small developer window and runs the sample developer script of
// devScript.h, reloading it when edited. The developer tools delete this file
// and its .cpp.
#pragma once

extern bool use_imgui_devtools;
void init_devtools();
void imgui_devtools();
void imgui_devtools_end_frame();
void close_devtools();
void check_generator_viewer_files();
