/*
 * Keeps the editor's undo history as one array with a cursor: records below anim_editor_cur_undo
 * are in effect, those from it upwards have been undone. Records apply their change while being
 * constructed, except for a new curve, which exists already, so pushing one only stores it. Undo
 * and redo move the cursor by one and run the record there. A new edit first deletes the undone
 * records, and a quick follow-up edit of the same curve can be merged into the newest one.
 */
#include "animEditorUndo.h"

#include <cstdio>
#include <cstring>

#include "animEditor.h"
#include "misc/qy_fatal.h"
#include "misc/qy_time.h"

// Both the creation stamp and the merge check read this clock, so a replacement must return times
// that get_time_msec can convert.
int64_t (*anim_editor_clock)() = get_ref_time;
DynArray<AnimEditorUndo*> anim_editor_undo_stack;
int anim_editor_cur_undo = 0;

namespace {

// The label functions return these buffers, so a text lasts until the next call of the same
// function. Having two lets both labels be used at once.
char undo_label[256], redo_label[256];

// The buffer must hold 256 characters; a label with a long name is cut to fit.
void label(char* text, const char* format, const char* name) { snprintf(text, 256, format, name); }

// Back into its file's list unless it is there: at the end, not at its old place.
void restore_curve(ScalarCurve* c) {
  if (c->file->curves.indexOf(c) < 0) c->file->curves.push(c);
  c->file->changed = true;
}

void take_curve_out(ScalarCurve* c) {
  int at = c->file->curves.indexOf(c);
  if (at >= 0) {
    c->file->curves.erase(at, 1);
    c->file->changed = true;
  }
  // The curve object is not deleted, because the record still points to it and may put it back.
  close_edited_curve(c);
}

void set_segments(ScalarCurve* c, const DynArray<ScalarCurve::Segment>& segs) {
  c->segments = segs;
  c->changed = true;
  // Opening rebuilds the points from the new segments, makes the curve current, and brings it back
  // into the editor if it had been closed.
  open_edited_curve(c, false);
}

void cut_redo_history() {
  for (int i = anim_editor_undo_stack.size() - 1; i >= anim_editor_cur_undo; i--) delete anim_editor_undo_stack[i];
  anim_editor_undo_stack.resize(anim_editor_cur_undo);
}

}  // namespace

AnimEditorUndo::AnimEditorUndo() : created(anim_editor_clock()) {}
bool AnimEditorUndo::mergeColor(ScalarCurve*, D3dColor) { return false; }
bool AnimEditorUndo::mergePoints(AnimEditorCurve&) { return false; }
// The time counts from the record's creation and merging does not renew it, so a long drag splits
// into several undo steps.
bool AnimEditorUndo::mergeable(const ScalarCurve* curve, const ScalarCurve* own) const {
  return curve == own && get_time_msec(anim_editor_clock() - created) <= ANIM_EDITOR_MERGE_MSEC;
}

// Undo and redo reach the curve list through the curve's file, so it must have one.
AnimEditorUndoAddCurve::AnimEditorUndoAddCurve(ScalarCurve* c) : curve(c) { ASSERT(curve->file); }
void AnimEditorUndoAddCurve::describe(char* text) const { label(text, "new curve '%s'", curve->name.ptr()); }
void AnimEditorUndoAddCurve::undo() { take_curve_out(curve); }
void AnimEditorUndoAddCurve::redo() { restore_curve(curve); }

AnimEditorUndoRemoveCurve::AnimEditorUndoRemoveCurve(ScalarCurve* c) : curve(c) {
  ASSERT(curve->file);
  take_curve_out(curve);
}
void AnimEditorUndoRemoveCurve::describe(char* text) const { label(text, "remove curve '%s'", curve->name.ptr()); }
void AnimEditorUndoRemoveCurve::undo() { restore_curve(curve); }
void AnimEditorUndoRemoveCurve::redo() { take_curve_out(curve); }

// Colour, name and mode are the curve's data too: they mark it changed so that it is saved.
AnimEditorUndoColor::AnimEditorUndoColor(ScalarCurve* c, D3dColor color) : curve(c), oldColor(c->color), newColor(color) {
  redo();
}
void AnimEditorUndoColor::describe(char* text) const { label(text, "color of '%s'", curve->name.ptr()); }
void AnimEditorUndoColor::undo() { curve->color = oldColor, curve->changed = true; }
void AnimEditorUndoColor::redo() { curve->color = newColor, curve->changed = true; }
// oldColor stays as it was: red to green to blue, merged, goes back to red in one undo.
bool AnimEditorUndoColor::mergeColor(ScalarCurve* c, D3dColor color) {
  if (!mergeable(c, curve)) return false;
  newColor = color;
  redo();
  return true;
}

AnimEditorUndoCurveName::AnimEditorUndoCurveName(ScalarCurve* c, const char* name)
    : curve(c), oldName(c->name), newName(name) {
  redo();
}
// The label uses the old name, so it reads the same before and after an undo.
void AnimEditorUndoCurveName::describe(char* text) const { label(text, "rename of '%s'", oldName.ptr()); }
void AnimEditorUndoCurveName::undo() { curve->name = oldName, curve->changed = true; }
void AnimEditorUndoCurveName::redo() { curve->name = newName, curve->changed = true; }

AnimEditorUndoOob::AnimEditorUndoOob(ScalarCurve* c, uint8_t mode) : curve(c), oldMode(c->oob), newMode(mode) { redo(); }
void AnimEditorUndoOob::describe(char* text) const { label(text, "OOB mode of '%s'", curve->name.ptr()); }
void AnimEditorUndoOob::undo() { curve->oob = oldMode, curve->changed = true; }
void AnimEditorUndoOob::redo() { curve->oob = newMode, curve->changed = true; }

// The old segments are copied in the initialiser list, before updateCurve overwrites them. The
// second copy is taken afterwards, so it includes the heights imposed by the handle types.
AnimEditorUndoPoints::AnimEditorUndoPoints(AnimEditorCurve& entry) : curve(entry.curve), before(entry.curve->segments) {
  entry.updateCurve();
  after = curve->segments;
}
void AnimEditorUndoPoints::describe(char* text) const { label(text, "changes to '%s'", curve->name.ptr()); }
void AnimEditorUndoPoints::undo() { set_segments(curve, before); }
void AnimEditorUndoPoints::redo() { set_segments(curve, after); }
bool AnimEditorUndoPoints::mergePoints(AnimEditorCurve& entry) {
  // A refusal leaves the curve untouched, so the caller's new record still finds the old segments
  // to keep.
  if (!mergeable(entry.curve, curve)) return false;
  entry.updateCurve();
  after = curve->segments;
  return true;
}

// The history takes ownership of the record. It does not run redo, so the change must already be
// in effect.
void push_anim_editor_undo(AnimEditorUndo* record) {
  cut_redo_history();
  anim_editor_undo_stack.push(record);
  anim_editor_cur_undo = anim_editor_undo_stack.size();
}

void anim_editor_undo() {
  // Named so that a failure reads "curUndo<=undoStack.size()".
  const int curUndo = anim_editor_cur_undo;
  const DynArray<AnimEditorUndo*>& undoStack = anim_editor_undo_stack;
  ASSERT(curUndo<=undoStack.size());
  if (anim_editor_cur_undo < 1) return;
  // The cursor steps down first: with three records in effect, record 2 is undone and the cursor
  // stays at 2.
  anim_editor_undo_stack[--anim_editor_cur_undo]->undo();
}

void anim_editor_redo() {
  const int curUndo = anim_editor_cur_undo;
  ASSERT(curUndo>=0);
  if (anim_editor_cur_undo >= anim_editor_undo_stack.size()) return;
  // The reverse of undo: the record at the cursor runs, and the cursor ends up just above it.
  anim_editor_undo_stack[anim_editor_cur_undo++]->redo();
}

AnimEditorUndo* anim_editor_merge_target() {
  if (anim_editor_cur_undo < 1) return nullptr;
  // After undos, the array's last record is one no longer in effect; cutting those makes back()
  // the newest one that is.
  cut_redo_history();
  return anim_editor_undo_stack.back();
}

const char* anim_editor_undo_label() {
  if (anim_editor_cur_undo < 1)
    snprintf(undo_label, sizeof undo_label, "[no more undo]");
  else
    anim_editor_undo_stack[anim_editor_cur_undo - 1]->describe(undo_label);
  return undo_label;
}

const char* anim_editor_redo_label() {
  if (anim_editor_cur_undo >= anim_editor_undo_stack.size())
    snprintf(redo_label, sizeof redo_label, "[no more redo]");
  else
    anim_editor_undo_stack[anim_editor_cur_undo]->describe(redo_label);
  return redo_label;
}

void clear_anim_editor_undo() {
  // Records on both sides of the cursor are deleted, undone ones included.
  for (AnimEditorUndo* r : anim_editor_undo_stack) delete r;
  anim_editor_undo_stack.clear();
  anim_editor_cur_undo = 0;
}
