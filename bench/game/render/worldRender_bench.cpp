// One fixed world frame at 1280 x 720 on the headless device, pass by pass:
// the calling thread's CPU time (thread clock) and the wall time until the GPU
// finished, with one full-screen textured copy of the same size as the anchor;
// then the cascade fit alone. Prints medians of several frames.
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
#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "gameobjModule.h"
#include "misc/qy_paths.h"
#include "mtask/multiTask.h"
#include "postfx.h"
#include "sceneView.h"
#include "scriptHost.h"
#include "shadowMaps.h"
#include "sky.h"

void bind_devtools_imgui(SQVM*) {}
void (*render_gameobj_shadow_map)(float t) = nullptr;
bool use_visual_debug = false;

// In its own file: SDL's headers bring a lerp that clashes with the engine's.
void open_bench_window(int width, int height);

namespace {

void (*frame_body)() = nullptr;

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

double now_ms(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

struct Timing {
  std::vector<double> cpu, wall;
};

void time_pass(Timing& t, void (*pass)()) {
  flush_gpu();
  double w0 = now_ms(CLOCK_MONOTONIC), c0 = now_ms(CLOCK_THREAD_CPUTIME_ID);
  pass();
  double c1 = now_ms(CLOCK_THREAD_CPUTIME_ID);
  flush_gpu();
  t.cpu.push_back(c1 - c0);
  t.wall.push_back(now_ms(CLOCK_MONOTONIC) - w0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// 400 horizontal quads, 2 x 2 units, on a grid around the camera.
VBuffer* caster_vb = nullptr;
Shader* caster = nullptr;
Shader* copier = nullptr;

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
  for (int i = 0; i < 400; i++)
    for (int k = 0; k < 6; k++) {
      *v++ = 100 + float(i % 20 - 10) * 6 + corners[k][0];
      *v++ = 2 + float(i % 7);
      *v++ = 100 + float(i / 20 - 5) * 6 + corners[k][1];
    }
  unlock_vbuf(caster_vb);
}

void set_camera() {
  __m128 f = normalize3(make_vec4(0, -0.4f, 1, 0)), r = normalize3(cross(make_vec4(0, 1, 0, 0), f));
  cur_view_itm = Matrix44(r, cross(f, r), f, make_vec4(100, 30, 60, 1));
  cur_view_tm = cur_view_itm.inverse();
  float ys = 1.0f / tanf(37.0f * 0.017453292f), q = 1024.0f / 1023.9f;
  cur_proj_tm = Matrix44(make_vec4(ys * 720 / 1280, 0, 0, 0), make_vec4(0, ys, 0, 0), make_vec4(0, 0, q, 1),
                         make_vec4(0, 0, -0.1f * q, 0));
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
void pass_post() {
  cur_view_itm.r[3] = cur_view_itm[3] + make_vec4(0.01f, 0, 0, 0);  // a slowly moving camera
  apply_postfx();
}
void pass_copy() {
  const float toUv[4] = {0.5f, -0.5f, 0.5f + 0.5f / 1280, 0.5f + 0.5f / 720};
  set_render_target(postfx_screen_tex[2], 0, false);
  set_shader(copier);
  set_texture(0, scene_color_tex);
  set_vs_consts(16, toUv, 1);
  draw_postfx();
}

Timing sky_t, shadow_t, post_t, copy_t;
void bench_frame() {
  time_pass(sky_t, pass_sky);
  time_pass(shadow_t, pass_shadows);
  time_pass(post_t, pass_post);
  time_pass(copy_t, pass_copy);
}

void open_device() {
  char tmpl[] = "/tmp/world_render_bench_XXXXXX";
  std::string dir = std::string(mkdtemp(tmpl)) + "/";
  mkdir((dir + "cache").c_str(), 0755);
  for (const auto& e : std::filesystem::directory_iterator(GAME_DATA_DIR)) {
    std::string ext = e.path().extension().string(), name = e.path().filename().string();
    if (e.is_regular_file() && (ext == ".sh" || ext == ".hlsli" || ext == ".nut" || ext == ".dds"))
      write_file(dir + name, read_file(e.path().string()));
  }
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
    ShadowCascadeFit f = compute_shadow_cascade(cur_view_itm, cur_proj_tm, normalize3(make_vec4(0.3f, 1, 0.2f, 0)),
                                                32, 64 + float(i & 1), 1024, 0, 1024, 1024, 2048);
    sink += f.params[0];
  }
  double us = (now_ms(CLOCK_THREAD_CPUTIME_ID) - c0) * 1e3 / n;
  printf("cascade fit: %.2f us per cascade (goal < 20)%s\n", us, sink == 0 ? " " : "");
}

}  // namespace

void before_render_scene() {}
void render_scene(float) {
  if (frame_body) frame_body();
}
void render_splash() {}
void scene_after_screen_resize() {}

int main() {
  main_thread_id = std::this_thread::get_id();
  open_device();
  gfx_quality = 1, use_ppaa = true, use_bloom = true;
  set_camera();
  init_sky();
  set_sun_dir(make_vec4(0.5f, 0.6f, 0.3f, 0), false);
  interpolate_sky(1);
  set_shadow_map_quality(1);
  init_shadow_maps();
  init_postfx();
  scene_color_tex = create_screen_render_target();
  scene_history_tex = create_screen_render_target();
  caster = create_shader("benchCaster.sh", nullptr);
  copier = create_shader("benchCopy.sh", nullptr);
  make_casters();
  render_gameobj_shadow_map = draw_casters;
  frame_body = bench_frame;
  for (int i = 0; i < 12; i++) render_d3d(0);
  double copy = median(copy_t.wall);
  struct Row {
    const char* name;
    Timing* t;
  } rows[] = {{"sky", &sky_t}, {"shadow maps (400 casters)", &shadow_t}, {"apply_postfx (TAA, bloom, composite)", &post_t},
              {"full-screen copy (anchor)", &copy_t}};
  printf("world frame at 1280 x 720, medians of %zu frames\n", copy_t.wall.size());
  for (const Row& r : rows)
    printf("%-40s cpu %7.3f ms   gpu wall %8.3f ms   %6.2f copies\n", r.name, median(r.t->cpu), median(r.t->wall),
           median(r.t->wall) / copy);
  printf("post-processing: %.2f copy-pass equivalents (goal <= 5), calling-thread CPU %.3f ms (goal < 0.2)\n",
         median(post_t.wall) / copy, median(post_t.cpu));
  print_fit_time();
  frame_body = nullptr;
  return 0;
}
