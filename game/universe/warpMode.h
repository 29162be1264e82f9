// The warp out of a world: for one second the last image of the world feeds
// back through a full-screen distortion ("warpEffect.sh"), then the world is
// left. The world stands still meanwhile; the last warped image stays in
// scene_color_tex as the loading screen's background.
#pragma once

#include "gameModes.h"

class WarpMode : public GameMode {
 public:
  float countdown = 0;   // seconds before leaving
  float effectTime = 0;  // the shader's accumulated time
  // The frame time of the last advance, relative to the current step: each
  // step subtracts its length while frame times restart from 0.
  float lastT = 0;
  bool grabFirst = false;  // the next frame draws the world once as the source
  bool left = false;       // leave_world was called for this warp

  void start(GameMode* prev) override;
  void finish(GameMode*) override {}
  void update(float dt) override;
  void beforeRender() override {}
  void render(float t) override;
  void renderUI(float) override {}
  void aux() override {}
  // The frame's effect step at frame time t: the time since the last advance
  // when that is at least 10 ms (the effect time then advances), else 0.
  float advance(float t);
};

void init_warp_effect();
