// The curve editor's undo records and stack. A record applies its change when
// it is made, so making it and editing are one step. Records never own
// curves: a removed curve whose record is dropped stays with its file's
// module (allocated, outside any list) until the curves are freed at exit.
#pragma once

#include <cstdint>

#include "animEditorCurve.h"
#include "cont/qy_string.h"
#include "misc/qy_color.h"

// Record times; tests replace it to step past the merge window.
extern int64_t (*anim_editor_clock)();

// Quick successive edits of one record's kind merge within this time of the record's creation.
enum : int { ANIM_EDITOR_MERGE_MSEC = 1000 };

struct AnimEditorUndo {
  int64_t created;

  AnimEditorUndo();
  virtual ~AnimEditorUndo() = default;
  virtual void describe(char* text256) const = 0;
  virtual void undo() = 0;
  virtual void redo() = 0;
  virtual bool mergeColor(ScalarCurve* curve, D3dColor color);
  virtual bool mergePoints(AnimEditorCurve& entry);

 protected:
  bool mergeable(const ScalarCurve* curve, const ScalarCurve* own) const;
};

struct AnimEditorUndoAddCurve : AnimEditorUndo {
  ScalarCurve* curve;
  explicit AnimEditorUndoAddCurve(ScalarCurve* c);
  void describe(char* text) const override;
  void undo() override;
  void redo() override;
};

struct AnimEditorUndoRemoveCurve : AnimEditorUndo {
  ScalarCurve* curve;
  explicit AnimEditorUndoRemoveCurve(ScalarCurve* c);
  void describe(char* text) const override;
  void undo() override;
  void redo() override;
};

struct AnimEditorUndoColor : AnimEditorUndo {
  ScalarCurve* curve;
  D3dColor oldColor, newColor;
  AnimEditorUndoColor(ScalarCurve* c, D3dColor color);
  void describe(char* text) const override;
  void undo() override;
  void redo() override;
  bool mergeColor(ScalarCurve* c, D3dColor color) override;
};

struct AnimEditorUndoCurveName : AnimEditorUndo {
  ScalarCurve* curve;
  String oldName, newName;
  AnimEditorUndoCurveName(ScalarCurve* c, const char* name);
  void describe(char* text) const override;
  void undo() override;
  void redo() override;
};

struct AnimEditorUndoOob : AnimEditorUndo {
  ScalarCurve* curve;
  uint8_t oldMode, newMode;
  AnimEditorUndoOob(ScalarCurve* c, uint8_t mode);
  void describe(char* text) const override;
  void undo() override;
  void redo() override;
};

struct AnimEditorUndoPoints : AnimEditorUndo {
  ScalarCurve* curve;
  DynArray<ScalarCurve::Segment> before, after;
  // Copies the segments, writes the entry's points into them and copies them again.
  explicit AnimEditorUndoPoints(AnimEditorCurve& entry);
  void describe(char* text) const override;
  void undo() override;
  void redo() override;
  bool mergePoints(AnimEditorCurve& entry) override;
};

extern DynArray<AnimEditorUndo*> anim_editor_undo_stack;  // oldest first
extern int anim_editor_cur_undo;                          // records applied; those above can be redone

// Cuts the redo history and appends.
void push_anim_editor_undo(AnimEditorUndo* record);
void anim_editor_undo();
void anim_editor_redo();
// The newest record after cutting the redo history; null when nothing is applied.
AnimEditorUndo* anim_editor_merge_target();
const char* anim_editor_undo_label();
const char* anim_editor_redo_label();
void clear_anim_editor_undo();
