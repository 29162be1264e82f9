// Point-cloud figures: thickness and reduction rates on generated trees
// against brute-force all-pairs versions, a model rebuild, instanced drawing
// against plain indexed draws of the same quads, and the CPU cost of `render`.
#include <physfs.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "dynVB.h"
#include "instLodParams.h"
#include "instRecords.h"
#include "misc/qy_paths.h"
#include "misc/qy_time.h"
#include "pcloudBrushes.h"
#include "pcloudRender.h"
#include "sampleTree.h"
#include "window.h"

// Defined in benchWindow.cpp, which has no header; the signatures must be kept the same by hand.
SDL_Window* open_bench_window(int width, int height);
void close_bench_window(SDL_Window* w);

void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}

namespace {

double seconds_since(int64_t start) { return double(get_ref_time() - start) / double(time_ticks_per_sec()); }

// The processing passes run on this thread alone: its CPU time is steady on a
// loaded machine where wall time is not.
// Pages this thread touched for the first time so far.
long thread_page_faults() {
  rusage u;
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt + u.ru_majflt;
}

// CPU time of the calling thread only: work that a pass handed to another thread would not be
// counted.
double thread_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// FNV-1a over a cloud's records: the processing passes must keep their bits
// through any change made for speed.
uint64_t checksum(const PointCloud& c, uint64_t h = 0xcbf29ce484222325ull) {
  // Passing an earlier result as h chains clouds into one figure, so a change in either cloud, or
  // in their order, shows.
  for (int i = 0; i < c.numPoints * c.stride; i++) h = (h ^ c.data[i]) * 0x100000001b3ull;
  return h;
}

// Integer division rounds the cluster count down: 10,000 points ask for 1,000 on the trunk and
// 9,000 / 400 = 22 clusters, 9,800 in total. The spread grows with the square root of the cluster
// count (sqrt(22 / 12) = 1.35 here), so clusters per unit of spread squared stay the same and
// larger trees are not denser ones.
void tree_of(PointCloud& c, int points) {
  SampleTreeSpec s;
  s.trunkPoints = points / 10;
  s.clusterPoints = 400;
  s.clusters = (points - s.trunkPoints) / 400;
  s.spread = sqrtf(float(s.clusters) / 12);
  make_sample_tree(c, s);
}

// All pairs, the same candidate rule as the tree search.
void brute_thickness(PointCloud& c) {
  // For each point this finds the smallest ball that touches it, has its centre along the inward
  // normal and passes through another point. The limit starts at twice the w of the bounding
  // sphere and shrinks with each accepted candidate.
  __m128 sphere = c.calcBoundingSphere(0);
  float start = 2 * getw(sphere);
  for (int i = 0; i < c.numPoints; i++) {
    __m128 n = unpack_normal(c.readU(i, c.normCh));
    float nx = getx(n), ny = gety(n), nz = getz(n), len = sqrtf(nx * nx + ny * ny + nz * nz);
    float d[3] = {-nx / len, -ny / len, -nz / len}, o[4], t = start;
    _mm_storeu_ps(o, c.position(i));
    for (int k = 0; k < c.numPoints; k++) {
      if (k == i) continue;
      float q[4];
      _mm_storeu_ps(q, c.position(k));
      float a[3] = {q[0] - o[0], q[1] - o[1], q[2] - o[2]}, g = a[0] * d[0] + a[1] * d[1] + a[2] * d[2];
      // g is the candidate's depth along the inward direction. Points behind or level with the
      // surface are skipped, which also keeps the division below away from zero.
      if (!(g > 0 && g < t)) continue;
      float a2 = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
      // A ball of radius t centred at t * d passes through a when a2 = 2 * t * g, hence a2 / (2 *
      // g). The first test keeps candidates within 45 degrees of the direction. With depth 2 and
      // sideways offset 1, a2 is 5, 5 - 4 <= 4 holds, and the radius is 5 / 4 = 1.25.
      if (a2 - g * g <= g * g && a2 / (2 * g) <= t) t = a2 / (2 * g);
    }
    // A limit that no candidate lowered is stored as thickness 0.
    c.writeF(i, c.thikCh, t == start ? 0 : t);
  }
}

// Every point against every representative so far: the search the grid avoids.
int brute_representatives(const PointCloud& c, float x) {
  DynArray<__m128> reps;
  for (int i = 0; i < c.numPoints; i++) {
    // Sizes below x are raised to x, and w then carries 0.4 of the size as a merge radius. With x
    // = 1.5, two points of size 1 get radius 0.6 each and merge when closer than 1.2.
    float s = c.sizeOf(i) > x ? c.sizeOf(i) : x;
    __m128 q = c.position(i);
    q = _mm_setr_ps(getx(q), gety(q), getz(q), s * 0.4f);
    bool found = false;
    for (const __m128& r : reps) {
      __m128 d = q - r;
      float rr = getw(q) + getw(r), d2 = getx(d) * getx(d) + gety(d) * gety(d) + getz(d) * getz(d);
      if (rr * rr > d2) {
        found = true;
        break;
      }
    }
    // A point that overlaps an earlier representative is dropped and leaves that one unchanged, so
    // the result depends on the order of the points.
    if (!found) reps.push(q);
  }
  return reps.size();
}

struct Rates {
  double first = 0, best = 0;
};

// The first of five runs and the best; the table's figures are each pass's
// first call, on fresh memory (on a virtual machine a first touch of a page
// can cost tens of microseconds).
template <class F>
Rates rates_of(int points, F pass) {
  Rates r;
  for (int run = 0; run < 5; run++) {
    double t0 = thread_seconds();
    pass();
    double rate = points / (thread_seconds() - t0);
    if (run == 0) r.first = rate;
    if (rate > r.best) r.best = rate;
  }
  return r;
}

// Sizes run upwards and stop at the first one above maxPoints; a limit below 10,000 leaves only
// the shell figure at the end.
void processing_figures(int maxPoints) {
  printf("%-28s %10s %14s\n", "pass (thread CPU time)", "points", "points/s");
  // Rates at 10,000 points. That size comes first, so they are set before a larger size divides by
  // them.
  double thick4 = 0, red4 = 0;
  for (int n : {10000, 100000, 1000000}) {
    if (n > maxPoints) break;
    PointCloud c;
    tree_of(c, n);
    double t0 = thread_seconds();
    c.computeThickness();
    double thick = c.numPoints / (thread_seconds() - t0);
    float x = 1.5f * c.calcMinPointSize();
    long faults = thread_page_faults();
    t0 = thread_seconds();
    PointCloud* reduced = c.reduce(x);
    double red = c.numPoints / (thread_seconds() - t0);
    // The difference covers the reduce call alone.
    faults = thread_page_faults() - faults;
    printf("%-28s %10d %14.0f\n%-28s %10d %14.0f   (%ld page faults, %d points out)\n", "computeThickness",
           c.numPoints, thick, "reduce(1.5 x baseSize)", c.numPoints, red, faults, reduced->numPoints);
    // Must come before the brute-force runs, which write their own thickness into c. The hash of c
    // seeds that of the reduced cloud.
    printf("  checksum of thickness and reduced cloud: %016llx\n", (unsigned long long)checksum(*reduced, checksum(c)));
    delete reduced;
    if (n == 10000) {
      thick4 = thick, red4 = red;
      // A few milliseconds each on a shared machine: five runs of both sides
      // of each comparison.
      Rates tb = rates_of(c.numPoints, [&] { c.computeThickness(); });
      // The delete is inside the timed pass, so freeing the result counts towards the rate.
      Rates rb = rates_of(c.numPoints, [&] { delete c.reduce(x); });
      Rates br = rates_of(c.numPoints, [&] { brute_representatives(c, x); });
      Rates bt = rates_of(c.numPoints, [&] { brute_thickness(c); });  // last: it rewrites the thickness
      printf("%-28s %10d %14.0f   (tree: first call %.1fx, best of 5 %.1fx)\n", "  brute-force thickness",
             c.numPoints, bt.best, thick / bt.first, tb.best / bt.best);
      printf("%-28s %10d %14.0f   (grid: first call %.1fx, best of 5 %.1fx)\n", "  brute-force merge search",
             c.numPoints, br.best, red / br.first, rb.best / br.best);
    } else {
      // A ratio of 1 means time grows in step with the point count; 0.80 means each point costs 1
      // / 0.80 = 1.25 times as much as at 10,000.
      printf("  rate against 10^4: thickness %.2f, reduce %.2f\n", thick / thick4, red / red4);
    }
  }
  PointCloud shell;
  make_sphere_shell(shell, 100000, 10);
  double t0 = thread_seconds();
  shell.computeThickness();
  double rate = shell.numPoints / (thread_seconds() - t0);
  printf("%-28s %10d %14.0f   (pruning's worst case; checksum %016llx)\n", "computeThickness on a shell",
         shell.numPoints, rate, (unsigned long long)checksum(shell));
}

// Holds what the drawing figures need for as long as it is in scope. Models, clouds and buffers
// are released while the device is still open, and the window goes last because the device was
// created on it.
struct Device {
  SDL_Window* window = nullptr;
  Device() {
    char tmpl[] = "/tmp/pcloud_bench_XXXXXX";
    std::string dir = std::string(mkdtemp(tmpl)) + "/";
    mkdir((dir + "cache").c_str(), 0755);
    snprintf(app_path, sizeof app_path, "%s", dir.c_str());
    PHYSFS_init(nullptr);
    // Both mounts append to the search path, so a file in the scratch folder is found before one
    // of the same name in the sample data. Writes go to the scratch folder.
    PHYSFS_mount(dir.c_str(), nullptr, 1);
    PHYSFS_mount(GAME_DATA_DIR, nullptr, 1);
    PHYSFS_setWriteDir(dir.c_str());
    window = open_bench_window(640, 360);
    app_hwnd = window;
    if (!window || !init_d3d(window, 640, 360)) abort();
    init_common_vb_writer(4, 0x10000);
    init_quad_ibuf();
    init_brush_texture();
    pcloud_rigid.init();
  }
  ~Device() {
    pcloud_rigid.clear();
    free_all_pclouds();
    close_quad_ibuf();
    close_common_vb_writer();
    close_d3d();
    close_bench_window(window);
  }
};

// Holds the mutex for the whole build. Callers read a model's lods straight afterwards, so this
// has to run between requesting a model and using it.
void build_pending() {
  std::lock_guard lock(pcloud_rigid.mutex);
  pcloud_rigid.buildPendingModels();
}

void rebuild_figure() {
  PointCloud c;
  tree_of(c, 100000);
  PCloudModel* m = pcloud_rigid.addModel("bench tree", &c);
  int64_t t0 = get_ref_time();
  build_pending();
  printf("model rebuild of %d points: %.1f ms (%d LODs)\n", c.numPoints, seconds_since(t0) * 1000, m->lods.size());
  pcloud_rigid.freeModel(m);
  pcloud_rigid.sweepReleasedModels();
}

// Far away and tiny on screen, so vertex work rather than fill is measured.
const PCloudRigidInstance far_instance = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 400}, 0xFFFFFFFF};

// Sets the full state again for each frame, so the instanced and plain runs start alike.
void bind_frame(Shader* s) {
  set_back_buffer_target();
  clear_view(0xFF000000);
  set_zenable(true);
  set_zwrite(true);
  set_cull_mode(0);
  set_shader(s);
  // Sends (x, y, z, 1) to (x, 1.78y, z - 0.5, z), 1.78 being the 640 / 360 aspect. At z = 400 the
  // depth is 399.5 / 400 = 0.99875, and one unit across covers 320 / 400 = 0.8 pixels.
  Matrix44 glob(make_vec4(1, 0, 0, 0), make_vec4(0, 1.78f, 0, 0), make_vec4(0, 0, 1, 1), make_vec4(0, 0, -0.5f, 0));
  set_vs_consts(0, reinterpret_cast<const float*>(&glob), 4);
  const float params[4] = {0, 1.0f / float(brush_tex_cells), 0, 0};
  set_vs_consts(8, params, 1);
  set_brush_splat_scales(44);
  set_texture(7, brush_tex);
  set_ibuf(quad_ibuf);
}

// The same quads as one 16,375-point static buffer, drawn whole per call.
double plain_rate(PCloudModel* m, Shader* s, int points, int frames) {
  PCloudInstancer* chunk = m->lods[0]->instancers[0];
  VBuffer* vb = create_vbuf(PCLOUD_CHUNK_POINTS * 4 * PCLOUD_VERTEX_SIZE, BUF_STATIC);
  auto* dst = static_cast<PCloudVertex*>(lock_vbuf(vb, 0, 0));
  auto* src = static_cast<const PCloudVertex*>(lock_vbuf(chunk->vb, 0, 0));
  // Repeats the chunk's vertices until the buffer is full. The wrap falls on a multiple of four,
  // so no quad is split; the chunk must hold at least one point.
  for (int i = 0; i < PCLOUD_CHUNK_POINTS * 4; i++) dst[i] = src[i % (chunk->numPoints * 4)];
  unlock_vbuf(chunk->vb);
  unlock_vbuf(vb);
  VBuffer* inst = create_vbuf(sizeof far_instance, BUF_STATIC);
  memcpy(lock_vbuf(inst, 0, 0), &far_instance, sizeof far_instance);
  unlock_vbuf(inst);
  // Rounds down: 3,000,000 points give 183 draws of 16,375. The rate below therefore counts the
  // points drawn, not the points asked for.
  int draws = points / int(PCLOUD_CHUNK_POINTS);
  int64_t t0 = get_ref_time();
  for (int f = 0; f < frames; f++) {
    bind_frame(s);
    set_vdecl(pcloud_rigid.vdecl);
    set_vbuf(0, vb, 0, PCLOUD_VERTEX_SIZE);
    set_vbuf(1, inst, 0, sizeof far_instance);
    // The shader expects instance data, so even the plain draws run as one instance read from
    // stream 1.
    set_instancing(1);
    for (int d = 0; d < draws; d++) draw_indexed(D3DPT_TRIANGLELIST, 0, 0, PCLOUD_CHUNK_POINTS * 4, 0, PCLOUD_CHUNK_POINTS * 2);
    set_instancing(0);
    flush_gpu();
  }
  double rate = double(draws) * double(int(PCLOUD_CHUNK_POINTS)) * frames / seconds_since(t0);
  release_vbuf(vb);
  release_vbuf(inst);
  return rate;
}

double instanced_rate(PCloudModel* m, Shader* s, int instances, int frames) {
  PCloudInstancer* chunk = m->lods[0]->instancers[0];
  int64_t t0 = get_ref_time();
  for (int f = 0; f < frames; f++) {
    bind_frame(s);
    // The records are written afresh each frame before render, inside the timed loop, so this
    // copying counts against the instanced rate.
    for (int i = 0; i < instances; i++) memcpy(chunk->instances.alloc(sizeof far_instance), &far_instance, sizeof far_instance);
    pcloud_rigid.render(true);
    set_instancing(0);
    flush_gpu();
  }
  return double(instances) * chunk->numPoints * frames / seconds_since(t0);
}

void render_cpu_figure(Shader* s) {
  // Relies on getModel returning a usable model for an unknown name: its last LOD must have an
  // instancer, as nothing here checks.
  PCloudModel* tiny = pcloud_rigid.getModel("no such cloud");
  build_pending();
  PCloudInstancer* chunk = tiny->lods.back()->instancers[0];
  const int n = 10000, rounds = 20;
  static uint8_t bytes[n * sizeof far_instance], copy[n * sizeof far_instance];
  double render = 0, mem = 0;
  for (int r = 0; r < rounds; r++) {
    bind_frame(s);
    for (int i = 0; i < n; i++) memcpy(chunk->instances.alloc(sizeof far_instance), &far_instance, sizeof far_instance);
    int64_t t0 = get_ref_time();
    // Only this call is timed. Filling the records comes before the clock starts and flush_gpu
    // after it is read.
    pcloud_rigid.render(true);
    render += seconds_since(t0);
    set_instancing(0);
    flush_gpu();
    t0 = get_ref_time();
    // A yardstick: copying as many bytes as the instance records take up.
    memcpy(copy, bytes, sizeof bytes);
    asm volatile("" : : "r"(copy) : "memory");  // the copy must happen
    mem += seconds_since(t0);
  }
  printf("render of 10,000 instances: %.1f us CPU; memcpy of their %d bytes: %.1f us (%d points each)\n",
         render / rounds * 1e6, int(sizeof bytes), mem / rounds * 1e6, chunk->numPoints);
  pcloud_rigid.freeModel(tiny);
}

void drawing_figures() {
  // Declared first so that it is destroyed last, after the models and the shader have been
  // released.
  Device device;
  rebuild_figure();
  // The space before the 1 matters: without it, \01 would be read as a single octal escape and the
  // separating zero would be lost.
  Shader* s = create_shader("uberPCloud.sh", "INST_RIGID\0 1\0");
  PCloudModel* tree = pcloud_rigid.getModel("trees/sample_tree.pcl");
  build_pending();
  const int instances = 300, frames = 10;
  // Gives the plain run the same point total as the instanced one, before rounding to whole
  // buffers.
  int points = instances * tree->lods[0]->instancers[0]->numPoints;
  instanced_rate(tree, s, instances, 1);  // warm-up: shader and buffers
  double inst = instanced_rate(tree, s, instances, frames);
  double plain = plain_rate(tree, s, points, frames);
  printf("drawing %d instances of %d points: %.0f points/s instanced, %.0f plain indexed (%.2f of it)\n",
         instances, tree->lods[0]->instancers[0]->numPoints, inst, plain, inst / plain);
  render_cpu_figure(s);
  pcloud_rigid.freeModel(tree);
  destroy_shader(s);
}

}  // namespace

// An optional argument limits the cloud sizes (10^6 takes longest).
int main(int argc, char** argv) {
  // Comes before the drawing figures, whose wall times are read through get_ref_time. The
  // processing figures need no device, so they run before one is opened.
  init_timer();
  processing_figures(argc > 1 ? atoi(argv[1]) : 1000000);
  drawing_figures();
  return 0;
}
