// The building editor as a game mode: the editor's state and edits (the
// BuildingEditor base) driven once per step by `update` and once per frame by
// `beforeRender`, with the scheme drawn into the newest terrain. The game-logic
// module enters it through `building_editor_mode`.
#pragma once

#include "buildingEditor.h"
#include "gameModes.h"

class BuildingEditorMode : public GameMode, public BuildingEditor {
 public:
  void start(GameMode* prev) override;
  // Puts the terrain back as the editor found it (unless another world came).
  void finish(GameMode*) override;
  void update(float dt) override;
  void beforeRender() override;
  void render(float t) override;
  void renderUI(float t) override;
  void renderDebug() override;
  void aux() override {}

 private:
  void helpWindow();
  void topBar(const Matrix44& cam, bool keys);
  void toolButtons(bool keys);
  void actionButtons(bool keys);
  // True while one of the drop-downs is open.
  bool lookCombos();
  bool dropDown(const char* label, int* current, int count, const char* (*name)(int));
  // Picks under the mouse when nothing else has it, and shows what is hovered.
  void hoverReadout(const Matrix44& cam);
  bool loadPopup();
  bool savePopup();
  void listFiles();
  bool closeOnEscape();
  void selectors();
  void notePopupClicks();
  void endPopupClicks();
  BuildingEditorButtons frameButtons() const;
  void messageWindow();
  void circleSun(float dt);
  void releaseFileList();
  // A world made while the editor runs (a world-script reload) comes without
  // the scheme and with land of its own, perhaps over the camera.
  void followNewWorld();
  void step(float dt);
  void layForFirstFrame();

  uint32_t worldLaid = 0;  // world_serial of the world the scheme was last laid on
  bool stepping = false;   // in `update`: the step's tasks are not yet scheduled
  float barHeight = 65.0f;  // the top bar's, with the rows its groups took last frame
  bool popupClick[2] = {};  // left, right: pressed to close a popup and not yet let go
};
