// The undo history holds copies of the scheme as it was before each edit. The
// present state is appended only by the first undo, so a run of edits costs one
// copy per step, and an edit after an undo reuses the entry that already holds
// the current scheme instead of copying it.
#include "buildingEditor.h"
#include "misc/qy_fatal.h"
#include "misc/qy_time.h"

static BuildingScheme* trimmed_copy(const BuildingScheme& s) {
  BuildingScheme* copy = new BuildingScheme(s);
  copy->trim();
  return copy;
}

BuildingEditor::BuildingEditor() : clock(get_ref_time) {}

BuildingEditor::~BuildingEditor() {
  clearUndo();
  delete keptTerrain;
}

// The same building: the same rectangle and contents once both are trimmed
// (the sizes then match too).
static bool same_building(const BuildingScheme& a, const BuildingScheme& b) {
  BuildingScheme ta(a), tb(b);
  ta.trim(), tb.trim();
  if (ta.x != tb.x || ta.z != tb.z || ta.w != tb.w || ta.h != tb.h) return false;
  for (int i = 0; i < ta.heights.size(); i++)
    if (ta.heights[i] != tb.heights[i]) return false;
  for (int i = 0; i < ta.cells.size(); i++)
    if (ta.cells[i].raw != tb.cells[i].raw) return false;
  return true;
}

void BuildingEditor::pushUndo(int32_t action) { recordUndo(*scheme, action); }

// An edit that leaves the building as it was records nothing: its step would
// be one that an undo seems to skip (a stroke held over the same cell for more
// than a second, "Start anew" on an empty scheme), and it would drop the redo branch.
void BuildingEditor::recordEdit(int32_t action, const std::function<void()>& change) {
  BuildingScheme before(*scheme);
  change();
  if (!same_building(before, *scheme)) recordUndo(before, action);
}

void BuildingEditor::recordUndo(const BuildingScheme& before, int32_t action) {
  ASSERT(curUndo<=undoStack.size());
  if (curUndo < undoStack.size()) {
    curUndo++;
    for (int i = curUndo; i < undoStack.size(); i++) delete undoStack[i].copy;
    undoStack.resize(curUndo);
    return;
  }
  int64_t now = clock();
  if (!undoStack.empty() && action != ActionNoMerge) {
    const BuildingEditorUndo& last = undoStack[undoStack.size() - 1];
    if (last.action == action && get_time_msec(now - last.time) < 1000) return;
  }
  undoStack.push({trimmed_copy(before), action, now});
  curUndo = undoStack.size();
}

void BuildingEditor::undo() {
  ASSERT(curUndo<=undoStack.size());
  if (curUndo == 0) {
    setMessage("No more undo", 1.0f);
    return;
  }
  if (curUndo == undoStack.size())
    undoStack.push({trimmed_copy(*scheme), undoStack[undoStack.size() - 1].action, clock()});
  curUndo--;
  delete scheme;
  scheme = new BuildingScheme(*undoStack[curUndo].copy);
  rebuildWorld = true;
  setMessage("Undo", 1.0f);
}

void BuildingEditor::redo() {
  if (curUndo >= undoStack.size() - 1) {
    setMessage("No more redo", 1.0f);
    return;
  }
  curUndo++;
  delete scheme;
  scheme = new BuildingScheme(*undoStack[curUndo].copy);
  rebuildWorld = true;
  setMessage("Redo", 1.0f);
}

void BuildingEditor::clearUndo() {
  for (BuildingEditorUndo& e : undoStack) delete e.copy;
  undoStack.clear();
  curUndo = 0;
}

void BuildingEditor::setMessage(const char* text, float seconds) {
  message = text;
  messageTime = seconds;
}
