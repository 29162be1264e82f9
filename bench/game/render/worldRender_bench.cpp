// One fixed world frame at 1280 x 720 on the headless device, pass by pass:
// the calling thread's CPU time (thread clock) and the wall time until the GPU
// finished, with one full-screen textured copy of the same size as the anchor;
// then the cascade fit alone. Prints medians of several frames. The terrain
// of the fixture is drawn at both qualities (prepare without and with the
// upload of a new state, land, lava, water, horizon), and the upload is timed
// again in a child process with one task thread for the speed-up.
#include <physfs.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "appSettings.h"
#include "buildingTiles.h"
#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "dynVB.h"
#include "gen/gameobjFuncTable.h"
#include "hmRender.h"
#include "misc/qy_paths.h"
#include "misc/qy_time.h"
#include "mtask/multiTask.h"
#include "postfx.h"
#include "sceneView.h"
#include "shadowMaps.h"
#include "sky.h"
#include "terrainStates.h"
#include "worldMap.h"

// In its own file: SDL's headers bring a lerp that clashes with the engine's.
void open_bench_window(int width, int height);

namespace {

// The body of the current frame, called by render_scene when render_d3d draws one. It is null
// outside the timed runs, and a frame rendered then adds no samples.
void (*frame_body)() = nullptr;

// open_device writes this text to benchCopy.sh, which main compiles by that name. Register c16 has
// to match the set_vs_consts(16, ...) call in pass_copy.
const char copy_shader[] = R"(
#ifdef PSH
sampler2D src : register(s0);
#endif
#ifdef VSH
float4 clip_to_uv : register(c16);
#endif
struct VsOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
#ifdef VSH
VsOut vsh(float3 p : POSITION) { VsOut o; o.pos = float4(p.xy, 0.5, 1); o.uv = p.xy * clip_to_uv.xy + clip_to_uv.zw; return o; }
#endif
#ifdef PSH
float4 psh(VsOut i) : COLOR0 { return tex2D(src, i.uv); }
#endif
)";

// Its include resolves because open_device puts the game's .hlsli files in the same folder. The
// pixel shader writes the interpolated depth to all four channels.
const char caster_shader[] = R"(
#include "world.hlsli"
struct VsOut { float4 pos : POSITION; float depth : TEXCOORD0; };
#ifdef VSH
VsOut vsh(float3 p : POSITION) { VsOut o; o.pos = world_to_clip(p); o.depth = dot(float4(p, 1), depth_col); return o; }
#endif
#ifdef PSH
float4 psh(VsOut i) : COLOR0 { return i.depth.xxxx; }
#endif
)";

void write_file(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

std::string read_file(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) abort();
  std::string s;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  fclose(f);
  return s;
}

// The clock decides the meaning: CLOCK_THREAD_CPUTIME_ID advances only while the calling thread
// runs, so work done on task threads shows in the wall time alone.
double now_ms(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

// Samples in milliseconds, one pair per timed call; time_pass pushes to both, so equal indices
// belong to the same call.
struct Timing {
  std::vector<double> cpu, wall;
};

// The first flush keeps work queued by the pass before out of this one's wall time. The CPU clock
// is read again before the second flush, so cpu holds only the pass's own calls, while wall also
// holds the wait for the GPU.
void time_pass(Timing& t, void (*pass)()) {
  flush_gpu();
  double w0 = now_ms(CLOCK_MONOTONIC), c0 = now_ms(CLOCK_THREAD_CPUTIME_ID);
  pass();
  double c1 = now_ms(CLOCK_THREAD_CPUTIME_ID);
  flush_gpu();
  t.cpu.push_back(c1 - c0);
  t.wall.push_back(now_ms(CLOCK_MONOTONIC) - w0);
}

// Takes a copy, so sorting leaves the caller's samples in frame order. An even count gives the
// upper of the two middle values: of 12 samples, index 6, the seventh smallest. There must be at
// least one sample.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// 400 horizontal quads, 2 x 2 units, on a grid around the camera.
VBuffer* caster_vb = nullptr;
Shader* caster = nullptr;
Shader* copier = nullptr;

// Reached through gameobj_func_table.render_gameobj_shadow_map, which main sets. The 12-byte
// stride is the three floats make_casters writes per vertex, and 800 triangles are its 400 quads.
void draw_casters(float) {
  static const VDeclElem decl[] = {{0, 0, 3, 0, 0}, {0, 255, 0, 0, 0}};
  set_shader(caster);
  set_vdecl(get_vdecl(decl));
  set_vbuf(0, caster_vb, 0, 12);
  set_cull_mode(0);
  draw_prim(D3DPT_TRIANGLELIST, 0, 800);
}

void make_casters() {
  caster_vb = create_vbuf(400 * 6 * 12, BUF_STATIC);
  float* v = static_cast<float*>(lock_vbuf(caster_vb, 0, 0));
  static const float corners[6][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  // The grid is 20 by 20 with a spacing of 6, and reaches further along +z, the way the camera
  // looks. Quad 0 is centred at (40, 2, 70) and quad 399 at (154, 2, 184); i % 7 spreads the
  // heights from 2 to 8.
  for (int i = 0; i < 400; i++)
    for (int k = 0; k < 6; k++) {
      *v++ = 100 + float(i % 20 - 10) * 6 + corners[k][0];
      *v++ = 2 + float(i % 7);
      *v++ = 100 + float(i / 20 - 5) * 6 + corners[k][1];
    }
  unlock_vbuf(caster_vb);
}

void set_camera() {
  // The cross product of the up axis with a tilted forward vector is shorter than one, so r is
  // normalized too. cross(f, r) needs no such step, as its inputs are perpendicular unit vectors.
  __m128 f = normalize3(make_vec4(0, -0.4f, 1, 0)), r = normalize3(cross(make_vec4(0, 1, 0, 0), f));
  cur_view_itm = Matrix44(r, cross(f, r), f, make_vec4(100, 30, 60, 1));
  cur_view_tm = cur_view_itm.inverse();
  // A vertical half angle of 37 degrees, near plane 0.1 and far plane 1024. Clip z is q * z - 0.1
  // * q and w is z: z = 0.1 gives depth 0, and z = 1024 gives 1024 / 1024 = 1.
  float ys = 1.0f / tanf(37.0f * 0.017453292f), q = 1024.0f / 1023.9f;
  cur_proj_tm = Matrix44(make_vec4(ys * 720 / 1280, 0, 0, 0), make_vec4(0, ys, 0, 0), make_vec4(0, 0, q, 1),
                         make_vec4(0, 0, -0.1f * q, 0));
  // Vectors are rows here, so the view matrix comes first in the product. The matrix has to be
  // rebuilt whenever one of its two factors is meant to change.
  cur_glob_tm = cur_view_tm * cur_proj_tm;
}

void pass_sky() {
  set_render_target(scene_color_tex, 0, false);
  set_zenable(false);
  set_cull_mode(0);
  set_vs_consts(0, reinterpret_cast<const float*>(&cur_glob_tm), 4);
  set_vs_consts(4, reinterpret_cast<const float*>(&cur_view_itm), 4);
  render_sky();
}
void pass_shadows() { render_shadow_maps(cur_proj_tm, 0, 1024); }
// Row 3 of the inverse view matrix is the camera position, so each call shifts it by 0.01 along x,
// and the shift adds up from frame to frame.
void pass_post() {
  cur_view_itm.r[3] = cur_view_itm[3] + make_vec4(0.01f, 0, 0, 0);  // a slowly moving camera
  apply_postfx();
}
void pass_copy() {
  // Maps clip space to texture space with v pointing down, plus half a texel for Direct3D 9's
  // pixel centres: x = -1 gives u = 0.5 / 1280, and y = 1 gives v = 0.5 / 720. The divisors must
  // match the window size given in open_device.
  const float toUv[4] = {0.5f, -0.5f, 0.5f + 0.5f / 1280, 0.5f + 0.5f / 720};
  set_render_target(postfx_screen_tex[2], 0, false);
  set_shader(copier);
  set_texture(0, scene_color_tex);
  set_vs_consts(16, toUv, 1);
  draw_postfx();
}

// Points at a local of main, which sets it before the first frame and outlives them all.
const TerrainStates* terrain = nullptr;

void set_world_constants() {
  set_vs_consts(0, reinterpret_cast<const float*>(&cur_glob_tm), 4);
  set_vs_consts(4, reinterpret_cast<const float*>(&cur_view_itm), 4);
  const float params[4] = {1, 0, 0, 1.0f / 1024};
  set_vs_consts(8, params, 1);
  // The z column of the view matrix over the far distance: the dot product with (position, 1) is
  // view depth / 1024, so a point 512 units ahead gets 0.5.
  const float depth[4] = {getz(cur_view_tm[0]) / 1024, getz(cur_view_tm[1]) / 1024, getz(cur_view_tm[2]) / 1024,
                          getz(cur_view_tm[3]) / 1024};
  set_vs_consts(9, depth, 1);
  set_vs_consts(31, reinterpret_cast<const float*>(sky_consts), SKY_VECTORS);
  set_vs_consts(43, reinterpret_cast<const float*>(&sky_light_dir), 1);
}

void pass_prepare() { HeightmapRenderer::prepareBlocks(terrain->older(), terrain->newer(), 0.02f, cur_proj_tm); }
// Dropping the renderer's state first makes the following prepare upload the terrain again,
// although the two states never change between frames.
void pass_prepare_upload() {
  HeightmapRenderer::invalidate();
  pass_prepare();
}
// Shared start of the land, lava and tile passes. High quality writes three targets at once, low
// quality only the scene colour; each of these passes clears anew, so none builds on the picture
// of the one before.
void bind_geometry_targets() {
  if (gfx_quality == 1) {
    set_render_target(postfx_screen_tex[3], 0, true);
    clear_view(D3dColor(0x00FFFFFF));
    set_render_target(postfx_screen_tex[0], 1, false);
    set_render_target(postfx_screen_tex[1], 2, false);
  } else {
    set_render_target(scene_color_tex, 0, true);
    clear_view(D3dColor(0xFF333333));
  }
  set_zenable(true);
  set_zwrite(true);
  set_cull_mode(0);
  set_world_constants();
}
void pass_land() {
  bind_geometry_targets();
  HeightmapRenderer::render(0.02f);
}
void pass_lava() {
  bind_geometry_targets();
  HeightmapRenderer::renderLava(0.4f);
}
void pass_water() {
  // The geometry passes leave targets 1 and 2 bound at high quality; they are released so that the
  // water writes to target 0 alone. Nothing is cleared here.
  if (gfx_quality == 1) {
    set_render_target(nullptr, 1, false);
    set_render_target(nullptr, 2, false);
    set_render_target(postfx_screen_tex[2], 0, true);
  } else {
    set_render_target(scene_color_tex, 0, true);
  }
  set_world_constants();
  HeightmapRenderer::renderWater(0.4f);
}
void pass_tiles() {
  bind_geometry_targets();
  set_texture(257, HeightmapRenderer::curHmapTex);
  HeightmapRenderer::renderBuildings();
  // Puts the cull mode back, so the passes after this one do not depend on what renderBuildings
  // leaves set.
  set_cull_mode(0);
}
void pass_map() { HeightmapRenderer::updateMapTex(terrain->newer()->surface); }
void pass_horizon() {
  set_render_target(scene_color_tex, 0, true);
  set_world_constants();
  HeightmapRenderer::renderHorizon();
}

struct TerrainTimings {
  Timing prepare, upload, land, lava, water, tiles, map, horizon;
};
// Indexed by gfx_quality, 0 for low and 1 for high. The low entry's horizon stays empty, so its
// median must not be taken.
TerrainTimings terrain_t[2];

// The plain prepare comes first: from the second frame on it finds the terrain that the previous
// frame's upload pass left. The draws then use what this frame's upload prepared.
void terrain_frame() {
  TerrainTimings& t = terrain_t[gfx_quality];
  time_pass(t.prepare, pass_prepare);
  time_pass(t.upload, pass_prepare_upload);
  time_pass(t.land, pass_land);
  time_pass(t.lava, pass_lava);
  time_pass(t.water, pass_water);
  time_pass(t.tiles, pass_tiles);
  time_pass(t.map, pass_map);
  if (gfx_quality == 1) time_pass(t.horizon, pass_horizon);
  // Releases the extra geometry targets, so the passes that follow draw to target 0 only.
  set_render_target(nullptr, 1, false);
  set_render_target(nullptr, 2, false);
}

// Filled by bench_frame alone, and so only during the high quality run.
Timing sky_t, shadow_t, post_t, copy_t;
void bench_frame() {
  terrain_frame();
  time_pass(sky_t, pass_sky);
  time_pass(shadow_t, pass_shadows);
  time_pass(post_t, pass_post);
  time_pass(copy_t, pass_copy);
}

// Builds a private data folder from the game's files plus the two bench shaders, so nothing is
// written to the game's own folder. The files are all in place before the window opens.
void open_device() {
  char tmpl[] = "/tmp/world_render_bench_XXXXXX";
  std::string dir = std::string(mkdtemp(tmpl)) + "/";
  mkdir((dir + "cache").c_str(), 0755);
  for (const auto& e : std::filesystem::directory_iterator(GAME_DATA_DIR)) {
    std::string ext = e.path().extension().string(), name = e.path().filename().string();
    if (e.is_regular_file() && (ext == ".sh" || ext == ".hlsli" || ext == ".nut" || ext == ".dds"))
      write_file(dir + name, read_file(e.path().string()));
  }
  mkdir((dir + "btiles").c_str(), 0755);
  // The name is appended without a separator, so GAME_DATA_DIR must end in a slash.
  for (const auto& e : std::filesystem::directory_iterator(std::string(GAME_DATA_DIR) + "btiles"))
    write_file(dir + "btiles/" + e.path().filename().string(), read_file(e.path().string()));
  write_file(dir + "benchCopy.sh", copy_shader);
  write_file(dir + "benchCaster.sh", caster_shader);
  snprintf(app_path, sizeof app_path, "%s", dir.c_str());
  PHYSFS_init(nullptr);
  PHYSFS_mount(dir.c_str(), nullptr, 1);
  open_bench_window(1280, 720);
}

void print_fit_time() {
  const int n = 20000;
  double c0 = now_ms(CLOCK_THREAD_CPUTIME_ID);
  float sink = 0;
  for (int i = 0; i < n; i++) {
    // The argument alternates between 64 and 65 so that successive calls differ. The results are
    // summed and the sum affects the printed line, which keeps the compiler from dropping the
    // loop.
    ShadowCascadeFit f = compute_shadow_cascade(cur_view_itm, cur_proj_tm, normalize3(make_vec4(0.3f, 1, 0.2f, 0)),
                                                32, 64 + float(i & 1), 1024, 0, 1024, 1024, 2048);
    sink += f.params[0];
  }
  // Milliseconds for the whole loop to microseconds per call: 200 ms over 20000 calls is 10 us.
  double us = (now_ms(CLOCK_THREAD_CPUTIME_ID) - c0) * 1e3 / n;
  printf("cascade fit: %.2f us per cascade (goal < 20)%s\n", us, sink == 0 ? " " : "");
}

// The last column divides by the copy's median wall time: a pass of 3 ms against a copy of 0.5 ms
// prints 6.00.
void print_row(const char* name, const Timing& t, double copy) {
  printf("%-40s cpu %7.3f ms   gpu wall %8.3f ms   %6.2f copies\n", name, median(t.cpu), median(t.wall),
         median(t.wall) / copy);
}

// The quality is set before init, which runs again for each quality. Only the high run includes
// the sky, shadow, post and copy passes.
void run_terrain_frames(int quality) {
  gfx_quality = quality;
  HeightmapRenderer::init();
  frame_body = quality == 1 ? bench_frame : terrain_frame;
  for (int i = 0; i < 12; i++) render_d3d(0);
  frame_body = nullptr;
}

// The median wall time of prepare with an upload, printed for the parent.
int run_upload_child() {
  gfx_quality = 1;
  HeightmapRenderer::init();
  frame_body = terrain_frame;
  for (int i = 0; i < 12; i++) render_d3d(0);
  // The parent keeps the last line of standard output, so this number has to be printed last.
  printf("%f\n", median(terrain_t[1].upload.wall));
  return 0;
}

// Runs this program again with the thread setting in its environment and returns the child's
// median in milliseconds, or -1 if it could not be started or printed nothing. Each line
// overwrites the one before, so earlier output does no harm. pclose waits for the child to end.
double upload_with_one_thread(const char* self) {
  std::string cmd = std::string("QY_TASK_THREADS=1 ") + self + " --upload-child 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  double ms = -1;
  if (p) {
    char line[256];
    while (fgets(line, sizeof line, p)) ms = atof(line);
    pclose(p);
  }
  return ms;
}

}  // namespace

// These hooks stand outside the unnamed namespace because the device layer links to them by name.
void before_render_scene() {}
void render_scene(float) {
  if (frame_body) frame_body();
}
void render_splash() {}
void scene_after_screen_resize() {}

int main(int argc, char** argv) {
  init_timer();  // as the game does first: log lines are stamped with the time since
  init_multi_task(0);
  // The calling thread is counted along with the workers.
  int threads = task_worker_count.load() + 1;
  open_device();
  init_common_vb_writer(4, 0x10000);
  use_ppaa = true, use_bloom = true;
  set_camera();
  init_sky();
  set_sun_dir(make_vec4(0.5f, 0.6f, 0.3f, 0), false);
  interpolate_sky(1);
  TerrainStates states(11);
  terrain = &states;
  // The child leaves here, before the shadow, post-processing and caster setup, and times terrain
  // frames only.
  if (argc > 1 && std::string(argv[1]) == "--upload-child") return run_upload_child();
  gfx_quality = 1;
  set_shadow_map_quality(1);
  init_shadow_maps();
  init_postfx();
  scene_color_tex = create_screen_render_target();
  scene_history_tex = create_screen_render_target();
  // Both sources were written by open_device, so the device must be open before this.
  caster = create_shader("benchCaster.sh", nullptr);
  copier = create_shader("benchCopy.sh", nullptr);
  make_casters();
  gameobj_func_table.render_gameobj_shadow_map = draw_casters;
  run_terrain_frames(0);
  run_terrain_frames(1);
  // The anchor is taken from the high quality run and also divides the low quality rows.
  double copy = median(copy_t.wall);
  printf("world frame at 1280 x 720 over the fixture terrain, medians of %zu frames\n", copy_t.wall.size());
  static const char* const quality[2] = {"low", "high"};
  for (int q = 0; q < 2; q++) {
    const TerrainTimings& t = terrain_t[q];
    std::string prefix = std::string("terrain ") + quality[q] + ": ";
    print_row((prefix + "prepare").c_str(), t.prepare, copy);
    print_row((prefix + "prepare with upload").c_str(), t.upload, copy);
    print_row((prefix + "land").c_str(), t.land, copy);
    print_row((prefix + "lava").c_str(), t.lava, copy);
    print_row((prefix + "water").c_str(), t.water, copy);
    print_row((prefix + "building tiles").c_str(), t.tiles, copy);
    print_row((prefix + "world map refresh").c_str(), t.map, copy);
    if (q == 1) print_row((prefix + "horizon").c_str(), t.horizon, copy);
  }
  print_row("sky", sky_t, copy);
  print_row("shadow maps (400 casters)", shadow_t, copy);
  print_row("apply_postfx (TAA, bloom, composite)", post_t, copy);
  print_row("full-screen copy (anchor)", copy_t, copy);
  printf("post-processing: %.2f copy-pass equivalents (goal <= 5), calling-thread CPU %.3f ms (goal < 0.2)\n",
         median(post_t.wall) / copy, median(post_t.cpu));
  // The child starts only after this process has finished its own frames, so the two do not
  // compete for cores. With 12 ms for one thread and 3 ms for all, the speed-up prints as 4.00.
  double one = upload_with_one_thread(argv[0]), all = median(terrain_t[1].upload.wall);
  printf("prepare with upload (high): %.3f ms with 1 task thread, %.3f ms with %d: speed-up %.2f\n", one, all, threads,
         one / all);
  print_fit_time();
  HeightmapRenderer::close();
  close_multi_task();
  return 0;
}
