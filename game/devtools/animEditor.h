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
  float cx = 0.65f, cy = 0.65f;
  float w = 1.5f, h = 1.5f;
};

// Curve units to pixels of a viewport rectangle (y grows upwards).
struct AnimEditorMapping {
  float left = 0, top = 0, width = 0, height = 0;
  float sx = 1, sy = -1, ox = 0, oy = 0;

  float screenX(float x) const { return ox + x * sx; }
  float screenY(float y) const { return oy + y * sy; }
  float curveX(float px) const { return (px - ox) / sx; }
  float curveY(float py) const { return (py - oy) / sy; }
};
AnimEditorMapping anim_editor_mapping(const AnimEditorView& v, float left, float top, float width, float height);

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
// Where the file is saved from now on; no undo record. A name that is empty or
// would leave the program's folder ("..", an absolute path) is refused: false.
bool rename_curve_file(CurveFile* file, const char* name);
// Merged into the newest record when that is this curve's colour change of the last second.
void set_curve_color(ScalarCurve* curve, D3dColor color);
void set_curve_oob_mode(ScalarCurve* curve, uint8_t mode);
void remove_curve(ScalarCurve* curve);
// Writes the entry's points into its curve as one record (merged, or none for
// an edit that changes nothing, unless `always`).
void commit_curve_points(AnimEditorCurve& entry, bool always);

// The entry of anim_editor_cur_curve; null when none.
AnimEditorCurve* current_edited_curve();
void open_edited_curve(ScalarCurve* curve, bool zoom);
void close_edited_curve(ScalarCurve* curve);
void zoom_to_curve(const AnimEditorCurve& entry);
// Loads every modified curve file again, dropping its edits and the undo
// history, and lists the curve folder's new files.
void reload_curve_files();
// Where the game's curve files live.
constexpr const char* CURVE_FOLDER = "anim";
void load_anim_editor_config();
