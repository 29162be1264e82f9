// Packing the brush images. The build runs into a record first and only then
// replaces the globals, so a failed hot reload leaves atlas, names and brush
// bytes as they were; start-up turns the same failures into fatal errors.
#include "pcloudBrushes.h"

#include <physfs.h>
#include <strings.h>

#include <cmath>
#include <cstring>

#include "fileNotify.h"
#include "d3d_render.h"
#include "imageFiles.h"
#include "misc/qy_fatal.h"
#include "misc/qy_messages.h"
#include "pcloud.h"

Texture* brush_tex = nullptr;
float brush_splat_scale[BRUSH_SCALED_CELLS];

namespace {

struct BrushImage {
  int width, height;
  DynArray<uint32_t> pixels;
  String name;
};

struct BrushAtlas {
  DynArray<BrushImage> images;
  int cells = 1, cell = 0;
  int failedLoads = 0;
  char error[256] = "";  // why the build must stop; empty when it may go on
};

bool is_brush_file(const char* f) {
  size_t n = strlen(f);
  return n > 4 && strcasecmp(f + n - 4, ".png") == 0;
}

void load_brush_images(BrushAtlas& a) {
  char** list = PHYSFS_enumerateFiles("brushes");
  for (char** f = list; f && *f; f++) {
    if (!is_brush_file(*f)) continue;
    BrushImage& img = a.images.push();
    TempString<512> path;
    snprintf(path.buf, sizeof path.buf, "brushes/%s", *f);
    if (!load_png(path, img.width, img.height, img.pixels)) {
      debug("error loading brush texture %s", *f);
      a.images.erase(a.images.size() - 1, 1);
      a.failedLoads++;
      continue;
    }
    img.name.set(*f, int(strlen(*f)) - 4);
  }
  PHYSFS_freeList(list);
}

bool is_pow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

void drop_mismatched(BrushAtlas& a) {
  const BrushImage& ref = a.images[0];
  for (int i = a.images.size() - 1; i >= 1; i--) {
    const BrushImage& img = a.images[i];
    if (img.width == ref.width && img.height == ref.height) continue;
    debug("skipping brush texture %s because of size mismatch (%dx%d, need %dx%d)", img.name.ptr(), img.width,
          img.height, ref.width, ref.height);
    a.images.eraseFast(i, 1);
  }
}

int compare_names(void*, const void* x, const void* y) {
  return strcasecmp(static_cast<const BrushImage*>(x)->name, static_cast<const BrushImage*>(y)->name);
}

// Everything but the texture; leaves a.error set when the build cannot go on.
void collect_brushes(BrushAtlas& a) {
  load_brush_images(a);
  if (a.images.empty()) {
    snprintf(a.error, sizeof a.error, "no brush textures");
    return;
  }
  const BrushImage& ref = a.images[0];
  if (ref.width != ref.height || !is_pow2(ref.width)) {
    snprintf(a.error, sizeof a.error, "brush texture size must be power of 2, got %dx%d", ref.width, ref.height);
    return;
  }
  drop_mismatched(a);
  a.images.sort(compare_names, nullptr);
  a.cell = ref.width;
  while (a.cells < a.images.size()) a.cells *= 2;
}

// One byte per pixel, 255 outside the brushes; rows as the images deliver them.
void fill_cells(const BrushAtlas& a, DynArray<uint8_t>& buf) {
  int w = a.cells * a.cell;
  buf.resize(w * a.cell);
  memset(buf.data, 255, size_t(buf.size()));
  for (int k = 0; k < a.images.size(); k++)
    for (int y = 0; y < a.cell; y++)
      for (int x = 0; x < a.cell; x++)
        buf[y * w + k * a.cell + x] = uint8_t(a.images[k].pixels[y * a.cell + x] >> 8);
}

int level_count(int cell) {
  int levels = 1;
  for (; cell > 8; cell /= 2) levels++;
  return levels;
}

// Halves the image in place: each byte the rounded mean of its 2 x 2 block.
void shrink(DynArray<uint8_t>& buf, int& w, int& h) {
  int nw = w / 2, nh = h / 2;
  for (int y = 0; y < nh; y++)
    for (int x = 0; x < nw; x++) {
      const uint8_t* s = buf.data + 2 * y * w + 2 * x;
      buf[y * nw + x] = uint8_t((s[0] + s[1] + s[w] + s[w + 1] + 2) >> 2);
    }
  w = nw;
  h = nh;
  buf.resize(w * h);
}

Texture* make_texture(const BrushAtlas& a) {
  DynArray<uint8_t> buf;
  fill_cells(a, buf);
  int w = a.cells * a.cell, h = a.cell, levels = level_count(a.cell);
  Texture* t = create_texture(w, h, TEXFMT_L8, levels);
  for (int level = 0; level < levels; level++) {
    int pitch = 0;
    auto* p = static_cast<uint8_t*>(t ? lock_texture(t, pitch, level) : nullptr);
    if (!p) fatal("Can't lock brushes texture");
    for (int y = 0; y < h; y++) memcpy(p + size_t(y) * pitch, buf.data + y * w, size_t(w));
    unlock_texture(t, level);
    if (level + 1 < levels) shrink(buf, w, h);
  }
  return t;
}

// The disc's share of its square over the share the cut keeps of the brush,
// as a factor on the splat's width; a brush that keeps almost nothing is
// widened at most twofold.
float splat_scale(const BrushImage& img) {
  int kept = 0, n = img.width * img.height;
  for (int i = 0; i < n; i++) kept += (img.pixels[i] >> 8 & 0xFF) >= 128;
  float disc = 3.14159265f / 4;
  return kept * 4 <= n * disc ? 2.0f : sqrtf(disc * float(n) / float(kept));
}

void install(BrushAtlas& a) {
  if (brush_tex) release_texture(brush_tex);
  brush_names.clear();
  for (const BrushImage& img : a.images) brush_names.push(img.name);
  for (int k = 0; k < BRUSH_SCALED_CELLS; k++)
    brush_splat_scale[k] = k < a.images.size() ? splat_scale(a.images[k]) : 1.0f;
  brush_tex_cells = a.cells;
  debug("packing %d pcloud brushes to %dx%d texture", a.images.size(), a.cells * a.cell, a.cell);
  brush_tex = make_texture(a);
}

void report_reload_failure(const char* why) {
  char msg[320];
  snprintf(msg, sizeof msg, "Brushes not reloaded: %s", why);
  debug("%s", msg);
  append_error_message(msg, -1);
}

// Old brush number i to the new list; gone names become "stone" (or 0).
void remap_after_reload(const DynArray<String>& oldNames) {
  int def = find_pcloud_brush("stone", 0);
  DynArray<int> map;
  map.resize(oldNames.size());
  for (int i = 0; i < oldNames.size(); i++) map[i] = find_pcloud_brush(oldNames[i], def);
  remap_pcloud_brushes(map, def);
  rebuild_pcloud_models(nullptr);
}

}  // namespace

void set_brush_splat_scales(int reg) {
  float c[BRUSH_SCALED_CELLS][4] = {};
  for (int k = 0; k < BRUSH_SCALED_CELLS; k++) c[k][0] = brush_splat_scale[k] - 1;
  set_vs_consts(reg, c[0], BRUSH_SCALED_CELLS);
}

void init_brush_texture() {
  if (brush_tex) release_texture(brush_tex);
  brush_tex = nullptr;
  brush_names.clear();
  brush_tex_cells = 1;
  BrushAtlas a;
  collect_brushes(a);
  if (a.error[0]) fatal("%s", a.error);
  install(a);
}

void reload_pcloud_brushes(bool force) {
  if (!force && !was_physfs_dir_changed("brushes")) return;
  debug("reloading pcloud brushes");
  BrushAtlas a;
  collect_brushes(a);
  if (!a.error[0] && a.failedLoads) snprintf(a.error, sizeof a.error, "%d brush images did not load", a.failedLoads);
  if (a.error[0]) return report_reload_failure(a.error);
  DynArray<String> oldNames(brush_names);
  install(a);
  remap_after_reload(oldNames);
}
