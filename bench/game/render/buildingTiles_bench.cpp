// Building tiles on the headless device. First the atlas of 128 generated
// textures: the loader's wall time and its own log line (decode, pack, mips,
// upload). Then every cell of the near square and the far disc (about 52,700)
// as a building: `add_building_instance` and `renderBuildings` in calling-
// thread CPU per 10,000 instances, against anchors in the same run: appending
// the same 24-byte records to a DynArray, and a memcpy of their bytes.
// Goals: adding within 2x the append, drawing within 3x the copy. The adding
// and the append are timed in the same cache state, twice: right after the
// caches are flushed (as after a frame's draw), and again at once, warm. On llvmpipe
// the draw calls shade the vertices on the calling thread, so the records'
// copy into the writer is also timed alone, with a draw callback that only
// counts (bare_gl_tiles_bench gives the draws' floor in plain GL). The add's
// floor, the same records into plain arrays without chains, is timed in both
// cache states too.
#include <physfs.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "appSettings.h"
#include "buildingTiles.h"
#include "d3d_device.h"
#include "d3d_render.h"
#include "dynVB.h"
#include "instRender.h"
#include "misc/qy_paths.h"
#include "misc/qy_random.h"
#include "misc/qy_time.h"

void open_bench_window(int width, int height);

namespace {

using namespace HeightmapRenderer;

double now_ms(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void copy_file(const std::filesystem::path& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// 128 textures of 16 to 128 pixels a side, patterned, half of them with an "@g" file.
void write_textures(const std::string& dir) {
  uint64_t seed = 7;
  for (int i = 0; i < 128; i++) {
    int w = 16 << RndGen::range(seed, 0, 3), h = 16 << RndGen::range(seed, 0, 3);
    std::vector<uint8_t> rgb(size_t(w * h * 3));
    for (size_t k = 0; k < rgb.size(); k++) rgb[k] = uint8_t(k * 7 + size_t(i) * 13);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w), image.height = uint32_t(h), image.format = PNG_FORMAT_RGB;
    std::string name = dir + "tex" + std::to_string(i);
    if (!png_image_write_to_file(&image, (name + ".png").c_str(), 0, rgb.data(), 0, nullptr)) abort();
    if (i % 2 == 0 && !png_image_write_to_file(&image, (name + "@g.png").c_str(), 0, rgb.data(), 0, nullptr)) abort();
  }
}

void open_device() {
  char tmpl[] = "/tmp/building_tiles_bench_XXXXXX";
  std::string dir = std::string(mkdtemp(tmpl)) + "/";
  mkdir((dir + "cache").c_str(), 0755);
  mkdir((dir + "btiles").c_str(), 0755);
  for (const auto& e : std::filesystem::directory_iterator(GAME_DATA_DIR)) {
    std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".sh" || ext == ".hlsli")) copy_file(e.path(), dir + e.path().filename().string());
  }
  for (const auto& e : std::filesystem::directory_iterator(std::string(GAME_DATA_DIR) + "btiles"))
    if (e.path().extension() == ".r3d") copy_file(e.path(), dir + "btiles/" + e.path().filename().string());
  write_textures(dir + "btiles/");
  snprintf(app_path, sizeof app_path, "%s", dir.c_str());
  PHYSFS_init(nullptr);
  PHYSFS_mount(dir.c_str(), nullptr, 1);
  open_bench_window(320, 180);
}

struct Cell {
  uint32_t word;
  int x, z;
};

// The cells the terrain hands over around camera cell (256, 256): the 64 x 64
// near square and the rest of the 130-cell disc, each a random building.
std::vector<Cell> window_cells() {
  std::vector<Cell> cells;
  uint64_t seed = 11;
  for (int j = 0; j < 255; j++)
    for (int c = 0; c < 255; c++) {
      bool near = j >= 95 && j <= 158 && c >= 95 && c <= 158;
      if (!near && (2 * j - 255) * (2 * j - 255) + (2 * c - 255) * (2 * c - 255) > 67600) continue;
      uint32_t word = uint32_t(RndGen::range(seed, 0, 7)) | uint32_t(RndGen::range(seed, 1, 5)) << 3 |
                      uint32_t(RndGen::range(seed, 0, 127)) << 10 | uint32_t(RndGen::range(seed, 0, 127)) << 17;
      cells.push_back({word, 128 + c, 128 + j});
    }
  return cells;
}

std::vector<Cell> cells;
std::vector<double> add_ms, add_warm_ms, draw_ms, records_ms, append_ms, append_warm_ms, copy_ms;
DynArray<BuildingInstance> appended;
std::vector<uint8_t> copied;

// Written over, larger than the last-level cache: what a frame's draw does to it.
std::vector<uint8_t> scratch(size_t(64) << 20);
void flush_caches() { memset(scratch.data(), scratch[scratch.size() / 2] + 1, scratch.size()); }

void clear_instances() {
  for (HouseTileInfo& t : building_tiles) t.render->instances.clear(), t.renderMirrored->instances.clear();
}

double add_cells() {
  double c0 = now_ms(CLOCK_THREAD_CPUTIME_ID);
  for (const Cell& c : cells) add_building_instance(c.word, c.x, c.z);
  return now_ms(CLOCK_THREAD_CPUTIME_ID) - c0;
}

void add_all() {
  clear_instances();
  flush_caches();
  add_ms.push_back(add_cells());
  clear_instances();
  add_warm_ms.push_back(add_cells());
}

// The same records one by one into a DynArray, then their bytes in one copy.
void anchors() {
  std::vector<BuildingInstance> recs;
  for (const HouseTileInfo& t : building_tiles)
    for (const InstRender* r : {static_cast<const InstRender*>(t.render), static_cast<const InstRender*>(t.renderMirrored)})
      for (const ChainBlock* b = r->instances.first; b; b = b->next) {
        auto* p = reinterpret_cast<const BuildingInstance*>(b->data);
        recs.insert(recs.end(), p, p + b->used / sizeof(BuildingInstance));
      }
  auto append = [&] {
    appended.eraseAll();  // keeps its storage, as the instance chains keep their blocks
    double c0 = now_ms(CLOCK_THREAD_CPUTIME_ID);
    for (const BuildingInstance& r : recs) appended.push(r);
    return now_ms(CLOCK_THREAD_CPUTIME_ID) - c0;
  };
  flush_caches();
  append_ms.push_back(append());
  append_warm_ms.push_back(append());
  copied.resize(recs.size() * sizeof(BuildingInstance));
  double c0 = now_ms(CLOCK_THREAD_CPUTIME_ID);
  memcpy(copied.data(), appended.data, copied.size());
  copy_ms.push_back(now_ms(CLOCK_THREAD_CPUTIME_ID) - c0);
}

// The add's floor: what every add must do without the chains. The same
// cells through the same tables (renderer by the low 10 bits, rectangles by
// the texture fields) and the same record writer, into one plain array per
// renderer with a byte count and a room check. Its distance to the append is
// choosing the renderer and building the record; the add's distance to it is
// reaching the end of the renderer's chain (chain, last block, its used count).
struct FloorArray {
  uint8_t* data;
  uint32_t used, size;
};
std::vector<FloorArray> floor_arrays;
FloorArray* floor_table[1024];
std::vector<double> floor_ms, floor_warm_ms;

[[gnu::noinline]] void floor_full() { abort(); }  // sized for every cell: never taken

void open_floor() {
  std::vector<const void*> chains;
  for (ChainBuf<uint8_t>* c : building_cell_chains)
    if (std::find(chains.begin(), chains.end(), c) == chains.end()) chains.push_back(c);
  uint32_t size = uint32_t(cells.size() * sizeof(BuildingInstance));
  floor_arrays.resize(chains.size());
  for (FloorArray& a : floor_arrays) a = {static_cast<uint8_t*>(malloc(size)), 0, size};
  for (int i = 0; i < 1024; i++)
    floor_table[i] = &floor_arrays[size_t(std::find(chains.begin(), chains.end(), building_cell_chains[i]) - chains.begin())];
}

double floor_cells() {
  for (FloorArray& a : floor_arrays) a.used = 0;
  double c0 = now_ms(CLOCK_THREAD_CPUTIME_ID);
  for (const Cell& c : cells) {
    FloorArray* a = floor_table[c.word & 1023];
    uint32_t used = a->used;
    if (used + sizeof(BuildingInstance) > a->size) floor_full();
    write_building_record(a->data + used, c.word, c.x, c.z);
    a->used = used + uint32_t(sizeof(BuildingInstance));
  }
  return now_ms(CLOCK_THREAD_CPUTIME_ID) - c0;
}

void floor_adds() {
  flush_caches();
  floor_ms.push_back(floor_cells());
  floor_warm_ms.push_back(floor_cells());
}

void count_only(int, int) {}

// What renderBuildings writes, without its state binds and draws.
void records_only() {
  double c0 = now_ms(CLOCK_THREAD_CPUTIME_ID);
  for (const HouseTileInfo& t : building_tiles)
    for (const InstRender* r : {static_cast<const InstRender*>(t.render), static_cast<const InstRender*>(t.renderMirrored)}) {
      common_vb_writer.start(count_only, 0, 1, int(sizeof(BuildingInstance)));
      write_chain_records(r->instances.first, int(sizeof(BuildingInstance)));
      common_vb_writer.flush(true);
    }
  records_ms.push_back(now_ms(CLOCK_THREAD_CPUTIME_ID) - c0);
}

void frame() {
  add_all();
  anchors();
  floor_adds();
  records_only();
  set_back_buffer_target();
  start_inst_render();
  double c0 = now_ms(CLOCK_THREAD_CPUTIME_ID);
  renderBuildings();
  draw_ms.push_back(now_ms(CLOCK_THREAD_CPUTIME_ID) - c0);
  end_inst_render();
}

void (*frame_body)() = nullptr;

}  // namespace

void before_render_scene() {}
void render_scene(float) {
  if (frame_body) frame_body();
}
void render_splash() {}
void scene_after_screen_resize() {}

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  open_device();
  init_common_vb_writer(4, 0x10000);
  gfx_quality = 1;
  double w0 = now_ms(CLOCK_MONOTONIC);
  load_building_tiles();
  printf("loader with %d tile meshes and %d textures (atlas %d x %d): %.1f ms wall\n", building_tiles.size(),
         building_textures.size(), building_atlas_wd, building_atlas_ht, now_ms(CLOCK_MONOTONIC) - w0);
  cells = window_cells();
  open_floor();
  frame_body = frame;
  for (int i = 0; i < 41; i++) render_d3d(0);
  frame_body = nullptr;
  double per = 10000.0 / double(cells.size());
  double add = median(add_ms) * per, draw = median(draw_ms) * per, append = median(append_ms) * per,
         copy = median(copy_ms) * per, records = median(records_ms) * per;
  double addWarm = median(add_warm_ms) * per, appendWarm = median(append_warm_ms) * per;
  printf("%zu building cells, medians of %zu frames, calling-thread CPU per 10,000 instances:\n", cells.size(),
         add_ms.size());
  printf("  add_building_instance %8.3f ms   DynArray append %8.3f ms   ratio %.2f (goal <= 2), caches flushed\n",
         add, append, add / append);
  printf("  add_building_instance %8.3f ms   DynArray append %8.3f ms   ratio %.2f (goal <= 2), warm\n", addWarm,
         appendWarm, addWarm / appendWarm);
  double floor = median(floor_ms) * per, floorWarm = median(floor_warm_ms) * per;
  printf("    floor, plain arrays %8.3f ms   DynArray append %8.3f ms   ratio %.2f, caches flushed\n", floor, append,
         floor / append);
  printf("    floor, plain arrays %8.3f ms   DynArray append %8.3f ms   ratio %.2f, warm\n", floorWarm, appendWarm,
         floorWarm / appendWarm);
  printf("  renderBuildings       %8.3f ms   memcpy          %8.3f ms   ratio %.2f (goal <= 3)\n", draw, copy,
         draw / copy);
  printf("    of which records    %8.3f ms   (the copy into the writer, draws only counted): ratio %.2f\n", records,
         records / copy);
  free_building_tiles();
  close_common_vb_writer();
  return 0;
}
