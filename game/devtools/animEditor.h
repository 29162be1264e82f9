// The curve editor's model: the curves open in it, their editing operations
// (each one undo record) and the view they are zoomed into. Main thread only,
// inside the developer tools' frame.
#pragma once

#include <cstdint>

#include "animEditorCurve.h"
#include "cont/qy_string.h"
#include "misc/qy_color.h"

// The visible part of the curve plane: centre and size in curve units.
struct AnimEditorView {
  float cx = 0.5f, cy = 0.0f;
  float w = 1.2f, h = 1.2f;
};

enum : int { CURVE_NAME_MAX = 255 };  // characters of a curve name

extern DynArray<AnimEditorCurve> anim_editor_curves;  // in opening order
extern int anim_editor_cur_curve;                     // -1: none
extern int anim_editor_selection;                     // element dragged, -1: none
extern int anim_editor_edited_element;                // element in the point editor, -1: none
extern bool show_anim_editor, pin_anim_editor;
extern AnimEditorView anim_editor_view;

// The name made unique in the file as name, name.001, name.002, ...; a long
// name is shortened so that the result holds CURVE_NAME_MAX characters.
String unique_curve_name(const CurveFile* file, const char* name);
// A new curve, the constant 0 from 0 to 1 with smooth handles and a random
// hue, opened in the editor; it pushes no record (see record_new_curve).
ScalarCurve* add_curve_to_file(CurveFile* file, const char* name);
void record_new_curve(ScalarCurve* curve);
void rename_curve(ScalarCurve* curve, const char* name);
// Merged into the newest record when that is this curve's colour change of the last second.
void set_curve_color(ScalarCurve* curve, D3dColor color);
void set_curve_oob_mode(ScalarCurve* curve, uint8_t mode);
void remove_curve(ScalarCurve* curve);
// Writes the entry's points into its curve as one record (merged, or none for
// an edit that changes nothing, unless `always`).
void commit_curve_points(AnimEditorCurve& entry, bool always);

void open_edited_curve(ScalarCurve* curve, bool zoom);
void close_edited_curve(ScalarCurve* curve);
void zoom_to_curve(const AnimEditorCurve& entry);
// Loads every modified curve file again, dropping its edits and the undo history.
void reload_curve_files();
void load_anim_editor_config();
