// The generator viewer: a developer game mode that runs one generator script
// from "pcgen" at a time with {inViewer, wseed, seed}, makes one object at the
// origin per point cloud the run publishes and turns them about the vertical
// axis. A new seed, another script or a saved source file of the last run
// starts a new run that replaces the objects. The game-logic module enters it
// through `generator_viewer_mode`.
#pragma once

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "ecs/qy_entityId.h"
#include "gameModes.h"

class GeneratorViewerMode : public GameMode {
 public:
  bool freeCam = false;
  bool popupOpen = false;
  bool closePopup = false;  // the popup closed this frame; cleared by the next update
  DynArray<String> scripts;       // "pcgen/..." paths without ".zell"
  DynArray<String> watchedFiles;  // the last finished run's modules
  bool scriptsListed = false;
  String scriptName;
  bool helpOpen = false;
  bool needRun = true;
  bool running = false;
  int taskId = 0;
  String message;
  float messageTime = -99.0f;  // seconds of full view left; fades out down to -0.5
  DynArray<GameObjId> spawned;
  float yOffset = 0.0f;
  int worldSeed = 123;
  int objectSeed = 1;
  float speed = 90.0f;  // degrees a second
  float angle = 0.0f;   // radians
  bool rotate = true;

  void start(GameMode* prev) override;
  void finish(GameMode*) override {}
  void update(float dt) override;
  void beforeRender() override;
  void render(float t) override;
  void renderUI(float t) override;
  void renderDebug() override;
  void aux() override {}

  void setMessage(const char* text, float seconds);

 private:
  void startRun();
  void pollRun();
  // One object for the oldest published cloud name, once a world exists.
  void spawnNext();
  void turn(float dt);
  void helpWindow();
  void sideBar(bool keys);
  void seedRow(const char* rerollId, const char* field, int* seed, bool tooltip);
  void loadPopup();
  void messageWindow();
};

// The names of the ".zell" files below folder, recursively in the virtual file
// system's listing order, as "folder/.../name" without the extension.
void list_generator_scripts(const char* folder, DynArray<String>& out);
// Alpha of a message with messageTime left: 1 while positive, then a smooth
// fade to 0 over half a second.
float viewer_message_alpha(float messageTime);
