// The curve editor's window, a developer-tools client: a toolbar, the browser
// of curve files, the list of open curves and a viewport where the current
// curve's points and handles are edited with the mouse. Main thread only,
// inside the developer tools' frame.
#pragma once

#include "animEditor.h"

struct ImDrawList;

extern bool anim_editor_show_browser;
// The viewport's mapping as of this frame's window.
extern AnimEditorMapping anim_editor_viewport;

// Place 1: the Tools menu's item; place 0: the window while it is shown.
void anim_editor_imgui(int place);

// The pieces of the window's viewport (animEditorViewport.cpp).
void anim_editor_viewport_imgui();
void anim_editor_point_editor();
void draw_anim_editor_curve(ImDrawList* dl, const AnimEditorCurve& e, const AnimEditorMapping& m, bool current,
                            int highlight);
