// World rendering on a headless device: the world data copied into the
// scratch program folder, a fixed camera written into the scene's globals as
// the frame driver would, read-back of targets and the back buffer, and PNG
// screenshots under build/test-output/. Also the doubles of what the later
// subsystems provide (the ImGui script binding, the module's caster slot);
// the debug-visualisation switch is the module binding's.
#pragma once

#include <string>
#include <vector>

#include "dx9_fixture.h"
#include "misc/qy_vec4.h"

struct Texture;

// Every message shown through error_message since the test began.
extern std::vector<std::string> shown_errors;

class WorldRenderTest : public Dx9Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Camera at pos looking along forward (y up unless forward is vertical),
  // 74 degrees vertical field, depth 0.1 to 1024.
  static void setCamera(__m128 pos, __m128 forward);
  // Runs draw inside one frame and keeps the presented image (0xAARRGGBB, top row first).
  void renderFrame(void (*draw)());
  std::vector<uint32_t> frame;

  // A target's texels, top row first: 0xAARRGGBB words, or four halves as floats.
  static std::vector<uint32_t> readTarget(Texture* t);
  static std::vector<float> readFloatTarget(Texture* t);
  // Fills a target with one colour through a clear.
  static void fillTarget(Texture* t, uint32_t argb);
  static void savePng(const char* name, const std::vector<uint32_t>& pixels, int w, int h);
};

// The data files of the program's folder: shaders, includes, scripts, textures.
std::vector<std::string> world_data_files(const char* dir);
uint32_t channel(uint32_t argb, int shift);
bool near_argb(uint32_t a, uint32_t b, int tolerance);
float half_to_float(uint16_t h);
// The constants the scene's world draw sets before the terrain draws.
void set_world_constants(bool fog);
