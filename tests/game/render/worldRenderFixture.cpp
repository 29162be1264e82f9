/*
 * Sets up a headless world-rendering test: it copies the world's data files in beside the program,
 * collects shown messages in a vector and fixes a camera. The camera is not passed around;
 * setCamera stores its matrices in the scene's globals, and set_world_constants later uploads
 * those globals, with the sky's, to the vertex shader. Drawing goes through renderFrame, which
 * hangs a plain function on the scene's render hook, presents one frame and keeps a copy of it.
 * Targets are read back row by row into tightly packed vectors, and the colour helpers compare the
 * resulting texels.
 */
#include "worldRenderFixture.h"
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <fstream>

#include "d3d_render.h"
#include "d3d_tables.h"
#include "gen/gameobjFuncTable.h"
#include "misc/qy_errors.h"
#include "moduleState.h"
#include "sceneView.h"
#include "sky.h"

// Emptied in SetUp rather than TearDown, so the messages of a finished test stay until the next
// one starts.
std::vector<std::string> shown_errors;

bool write_test_png(const char* path, int w, int h, const uint8_t* rgba);

namespace {


void record_message(const char*, const char* text) { shown_errors.push_back(text); }

}  // namespace

// The base class comes first because the copied files go into the scratch folder it provides. The
// globals set here are shared by the whole process, so each test gets them afresh.
void WorldRenderTest::SetUp() {
  Dx9Test::SetUp();
  for (const std::string& f : world_data_files(WORLD_DATA_DIR))
    write_text_file(f, read_binary_file(std::string(WORLD_DATA_DIR) + f));
  shown_errors.clear();
  message_box_func = record_message;
  gameobj_func_table.render_gameobj_shadow_map = nullptr;
  use_visual_debug = false;
  setCamera(make_vec4(100, 20, 100, 1), make_vec4(0, 0, 1, 0));
}

// renderFrame leaves its last draw function in the hook, so it is cleared before the base class
// takes the device down.
void WorldRenderTest::TearDown() {
  scene_calls.onRender = nullptr;
  Dx9Test::TearDown();
}

// Builds a left-handed basis: forward (0, 0, 1) with y as reference gives right (1, 0, 0) and up
// (0, 1, 0). A forward within 0.99 of vertical is nearly parallel to y and would give a cross
// product close to zero, so z is the reference there.
void WorldRenderTest::setCamera(__m128 pos, __m128 forward) {
  __m128 f = normalize3(forward);
  __m128 ref = fabsf(gety(f)) > 0.99f ? make_vec4(0, 0, 1, 0) : make_vec4(0, 1, 0, 0);
  __m128 r = normalize3(cross(ref, f));
  __m128 u = cross(f, r);
  // The mask clears the w of pos and the OR puts in 1, so the translation row is right whatever w
  // the caller passed.
  cur_view_itm = Matrix44(r, u, f, _mm_or_ps(_mm_and_ps(pos, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))),
                                              make_vec4(0, 0, 0, 1)));
  cur_view_tm = cur_view_itm.inverse();
  float ys = 1.0f / tanf(74.0f * 0.017453292f / 2), xs = ys * float(H) / float(W);
  // far / (far - near) for near 0.1 and far 1024. With w taken from z, depth comes to (z - 0.1) *
  // q / z: 0 at z = 0.1 and 1 at z = 1024.
  float q = 1024.0f / 1023.9f;
  cur_proj_tm = Matrix44(make_vec4(xs, 0, 0, 0), make_vec4(0, ys, 0, 0), make_vec4(0, 0, q, 1),
                         make_vec4(0, 0, -0.1f * q, 0));
  // Vectors are rows here, so the view matrix stands on the left and is applied first.
  cur_glob_tm = cur_view_tm * cur_proj_tm;
  scene_depth_range = 1024;
}

// draw is a bare function pointer, so a lambda passed in cannot capture; tests hand it data
// through statics or globals. A failed ASSERT returns from this function alone: the calling test
// carries on, and frame may still hold the earlier image.
void WorldRenderTest::renderFrame(void (*draw)()) {
  scene_calls.onRender = draw;
  ASSERT_TRUE(render_after_gpu_idle());
  ASSERT_TRUE(present_frame(true));
  int w = 0, h = 0, pitch = 0;
  uint8_t* p = capture_front_buffer(w, h, pitch);
  ASSERT_NE(p, nullptr);
  frame.assign(size_t(w * h), 0);
  // Copied by rows because the pitch may be larger than w * 4 bytes.
  for (int y = 0; y < h; y++) memcpy(&frame[size_t(y * w)], p + y * pitch, size_t(w) * 4);
  release_front_buffer_capture();
}

std::vector<uint32_t> WorldRenderTest::readTarget(Texture* t) {
  int w = get_texture_width(t), h = get_texture_height(t), pitch = 0;
  std::vector<uint32_t> out(size_t(w * h));
  uint8_t* p = static_cast<uint8_t*>(read_render_target(t, pitch));
  // An empty vector tells the caller that the read failed; the read is ended only when it
  // succeeded.
  if (!p) return {};
  for (int y = 0; y < h; y++) memcpy(&out[size_t(y * w)], p + y * pitch, size_t(w) * 4);
  end_read_render_target(t);
  return out;
}

// Expects a target with four 16-bit halves a texel, so a row holds w * 4 values of 2 bytes each.
// The result has four floats a texel in the stored order.
std::vector<float> WorldRenderTest::readFloatTarget(Texture* t) {
  int w = get_texture_width(t), h = get_texture_height(t), pitch = 0;
  std::vector<float> out(size_t(w * h * 4));
  uint8_t* p = static_cast<uint8_t*>(read_render_target(t, pitch));
  if (!p) return {};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w * 4; x++) {
      uint16_t v;
      memcpy(&v, p + y * pitch + x * 2, 2);
      out[size_t(y * w * 4 + x)] = half_to_float(v);
    }
  end_read_render_target(t);
  return out;
}

// The target stays bound after the clear.
void WorldRenderTest::fillTarget(Texture* t, uint32_t argb) {
  set_render_target(t, 0, false);
  clear_view_color(D3dColor(argb));
}

// pixels must hold w * h words, since the writer reads that many. Alpha is written as 255 whatever
// the source had, so the picture is opaque in a viewer.
void WorldRenderTest::savePng(const char* name, const std::vector<uint32_t>& pixels, int w, int h) {
  mkdir(TEST_OUTPUT_DIR, 0755);
  std::vector<uint8_t> rgba(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); i++) {
    rgba[i * 4 + 0] = uint8_t(pixels[i] >> 16), rgba[i * 4 + 1] = uint8_t(pixels[i] >> 8);
    rgba[i * 4 + 2] = uint8_t(pixels[i]), rgba[i * 4 + 3] = 255;
  }
  // The folder and the name are joined as they are, so TEST_OUTPUT_DIR has to end in a slash.
  std::string path = std::string(TEST_OUTPUT_DIR) + name;
  EXPECT_TRUE(write_test_png(path.c_str(), w, h, rgba.data())) << path;
}

// Looks at the top level of dir and returns bare names in no fixed order. Subfolders are skipped,
// so a test that needs one, such as btiles, copies it itself.
std::vector<std::string> world_data_files(const char* dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".sh" || ext == ".hlsli" || ext == ".nut" || ext == ".dds"))
      names.push_back(e.path().filename().string());
  }
  return names;
}

uint32_t channel(uint32_t argb, int shift) { return argb >> shift & 255; }

// Compares all four channels, alpha included, and the tolerance is inclusive: 0x10 against 0x11
// passes with a tolerance of 1. The channels become int first so that a difference can be
// negative.
bool near_argb(uint32_t a, uint32_t b, int tolerance) {
  for (int sh = 0; sh < 32; sh += 8) {
    int d = int(channel(a, sh)) - int(channel(b, sh));
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

float half_to_float(uint16_t h) {
  int e = h >> 10 & 31, m = h & 1023;
  // Exponent 0 means a subnormal, m * 2^-24 without the hidden bit. Otherwise the hidden bit 1024
  // is added: 0x3800 has e = 14 and m = 0, giving 1024 * 2^-11 = 0.5.
  float v = e == 0 ? ldexpf(float(m), -24) : ldexpf(float(m | 1024), e - 25);
  return (h & 0x8000) ? -v : v;
}

static void set_vs_vec(int reg, __m128 v) { set_vs_consts(reg, reinterpret_cast<const float*>(&v), 1); }

// Reads the camera and sky globals as they stand, so call it after setCamera and after the sky has
// been computed.
void set_world_constants(bool fog) {
  set_vs_consts(0, reinterpret_cast<const float*>(&cur_glob_tm), 4);
  set_vs_consts(4, reinterpret_cast<const float*>(&cur_view_itm), 4);
  set_vs_vec(8, make_vec4(fog ? 1.0f : 0.0f, 0, 0, 1.0f / 1024));
  // The view matrix's z column over the depth range: its dot product with a world position (w = 1)
  // is the linear view depth, 0.5 for a point 512 ahead. The 1024 has to agree with
  // scene_depth_range in setCamera.
  set_vs_vec(9, make_vec4(getz(cur_view_tm[0]), getz(cur_view_tm[1]), getz(cur_view_tm[2]), getz(cur_view_tm[3])) /
                    1024.0f);
  set_vs_vec(30, make_vec4(getx(sky_sun_dir), gety(sky_sun_dir), getz(sky_sun_dir), sky_sun_cos));
  set_vs_consts(31, reinterpret_cast<const float*>(sky_consts), SKY_VECTORS);
  set_vs_vec(43, sky_light_dir);
}
