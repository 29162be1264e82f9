// The building editor's state and its edits: one scheme drawn on the live
// terrain, an undo history of trimmed copies, the four tools with mirroring,
// the selection buttons, copy and paste, and the picks that find the hovered
// corner or cell under the mouse ray. Everything here is plain code over the
// scheme and the terrain arrays; the game mode and its windows drive it with
// the frame's buttons and camera.
#pragma once

#include <cstdint>

#include "buildingScheme.h"
#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "misc/qy_matrix.h"

enum BuildingEditorTool { EditHeight = 0, EditTiles = 1, Select = 2, Paste = 3 };

// Undo entry actions; entries of one non-zero action merge within a second.
enum BuildingEditorAction { ActionNoMerge = 0, ActionTiles = 1, ActionHeights = 2, ActionSelection = 3 };

constexpr uint32_t BUILDING_SIMILAR_MARK = 0x2000000;

struct BuildingEditorUndo {
  BuildingScheme* copy;  // trimmed deep copy, owned by the entry
  int32_t action;
  int64_t time;  // clock ticks when made
};

// What the tools read of one frame's buttons. "Pressed" went down this frame,
// "released" went up; LMB and RMB are B_lspell and B_rspell.
struct BuildingEditorButtons {
  bool lmbPressed = false, rmbPressed = false;
  bool lmbHeld = false, rmbHeld = false;
  bool lmbReleased = false, rmbReleased = false;
  bool xMirrorHeld = false, zMirrorHeld = false, turboHeld = false;
  bool rotateReleased = false, flipReleased = false;
};

// The last rendered frame's world-to-clip transform and back-buffer size: a
// raised corner moves the cursor onto its new screen position.
struct BuildingEditorView {
  Matrix44 clipTm;
  int width = 0, height = 0;
};

// The status message's strength: full while its time is positive, then a
// smooth fade over half a second.
float building_editor_message_alpha(float messageTime);

// Every layer of the newest terrain into `to` (nothing when null or the newest itself).
void copy_newest_terrain(EarthseaData* to);

// Where a world point lands on the screen; false when it is behind the camera.
bool project_to_screen(const BuildingEditorView& view, __m128 point, int& sx, int& sy);

// The mouse ray of the free camera matrix m: origin row 3, direction through
// the pixel (mx, my) of a width x height back buffer with the vertical field of view fov.
void building_editor_mouse_ray(const Matrix44& m, float mx, float my, float width, float height, float fov,
                               __m128& origin, __m128& direction);

class BuildingEditor {
 public:
  using Edit = std::function<void(int x, int z, int kind)>;
  // Corners [x0, x1] x [z0, z1]; empty when x1 < x0.
  struct Ground {
    int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
  };

  int32_t tool = EditTiles;
  int32_t mirrorAxisX = 0, mirrorAxisZ = 0;  // half cells: 2k is grid line k, 2k + 1 the centre of cell k
  int32_t hoverX = 0, hoverZ = 0;
  int32_t lastClickX = 0, lastClickZ = 0;
  bool hoverValid = false;
  bool cameraMode = false;
  bool mirrorX = false, mirrorZ = false;
  bool rebuildWorld = false;
  bool selectorOpen = false;
  bool popupOpen = false;
  bool closeFileList = false;
  float heightSteps = 4.0f;
  int32_t curTile = 0;
  int32_t curTopTex = 0, curSideTex = 0;
  int32_t curOrient = 0;
  BuildingScheme* scheme = nullptr;      // owned
  BuildingScheme* copyBuffer = nullptr;  // owned; made by the first copy
  String fileName;
  char** fileList = nullptr;  // the scheme folder while a popup is open
  int32_t blinkCounter = 0;
  int32_t pasteOrient = 0;
  bool previewVisible = false;
  bool moveSun = false;
  bool showHelp = false;
  String message;
  float messageTime = -99.0f;  // full strength while > 0, fading down to -0.5
  DynArray<BuildingEditorUndo> undoStack;
  int32_t curUndo = 0;  // 0 <= curUndo <= undoStack.size()

  // Set by a height edit on the hovered corner; the frame moves the OS cursor.
  bool moveCursor = false;
  int cursorX = 0, cursorY = 0;
  BuildingEditorView view;

  Ground laidGround;              // the scheme's ground as the last rebuild wrote it
  DynArray<int> previewCorners;  // the terrain corners the last preview wrote
  // The terrain as the first rebuild on a world found it, until it is put back
  // or another world comes (owned; null meanwhile).
  EarthseaData* keptTerrain = nullptr;

  int64_t (*clock)() = nullptr;  // get_ref_time unless a test sets its own

  BuildingEditor();
  ~BuildingEditor();
  BuildingEditor(const BuildingEditor&) = delete;
  BuildingEditor& operator=(const BuildingEditor&) = delete;

  void pushUndo(int32_t action);
  // The scheme before `change` recorded as pushUndo does, when the change
  // made a difference to the building.
  void recordEdit(int32_t action, const std::function<void()>& change);
  void undo();
  void redo();
  void clearUndo();
  void setMessage(const char* text, float seconds);
  // Aims the free camera 60 degrees down at the scheme's middle, far enough
  // back to see all of it; the heading stays.
  void fitCamera();

  // "buildings/<name>"; the undo history is cleared either way, the camera
  // fitted only on success.
  void loadScheme(const char* name);
  // Adds ".bld" unless the name ends in it, trims the scheme and writes it.
  void saveScheme(const char* name);

  // Over `land`, the frame's heights (the step may be writing the newest state's).
  void pickCell(__m128 origin, __m128 direction, const float* land);
  void pickCorner(__m128 origin, __m128 direction, bool needTile);

  void applyAtCorner(int x, int z, const Edit& edit) const;
  void applyAtCell(int x, int z, const Edit& edit) const;
  bool forEachSelectionCorner(const Edit& edit) const;
  int countSelected() const;

  // The current tool's mouse and key actions; each needs a valid hover.
  void toolActions(const BuildingEditorButtons& b);
  void pickTile();
  void flatten();
  void selectAllNone();
  void invertSelection();
  void selectSimilar();
  void copySelected();
  void startAnew();

  // One step of the paste preview's blink, 12 steps shown and 4 hidden; while
  // shown it follows the cursor, so every such step asks for a rebuild.
  void stepPreviewBlink();

  // The scheme's rectangle of corners and the ring of flat, dry ground around it.
  Ground schemeGround() const;
  // The ground the last rebuild wrote, flat at 0 again; then forgotten.
  void levelLastGround();
  // A new world does not hold the last one's ground.
  void forgetLastGround() {
    laidGround = Ground{};
    previewCorners.clear();
  }

  // The newest terrain rebuilt from the scheme and the paste preview: tile
  // bits cleared everywhere, the last rebuild's ground levelled, the scheme's
  // ground levelled and drained, both placed through the write hooks, then the
  // land there set to the targets, or to 0 after the test key. The first
  // rebuild on a world keeps the terrain it found.
  void rebuildTerrain(bool testKey);
  // Every layer of the newest terrain as the first rebuild found it: land,
  // targets, surface and fluids, so that a save after the editor writes the
  // world it was entered on, seas and all. Then nothing is kept or laid.
  void putTerrainBack();
  // The terrain kept is another world's.
  void dropKeptTerrain();
  // The copy buffer placed at the hovered corner and its mirror images.
  void placePaste(const BuildingScheme::CellFn& cellFn, const BuildingScheme::HeightFn& heightFn) const;

 private:
  void recordUndo(const BuildingScheme& before, int32_t action);
  void growSelectionToSimilar();
  void keepTerrain();
  void editHeight(const BuildingEditorButtons& b);
  void editTiles(const BuildingEditorButtons& b);
  void editSelection(const BuildingEditorButtons& b);
  void editPaste(const BuildingEditorButtons& b);
  void stepHeight(int x, int z, int kind, bool raise);
  void paintCell(int x, int z, int kind, bool lmb);
  void turnHovered(int (*turn)(int));
  void setSelected(int x, int z, bool on);
  bool setAxis(const BuildingEditorButtons& b, int offset);
};
