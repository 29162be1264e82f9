/*
 * Turns separate textures into one atlas image. The merges fill a texture's pixels, packing gives
 * each one a cell, and build_atlas_image copies the pixels to their places, after which
 * reduce_atlas_level makes each smaller level from the one before. Places are stored in the
 * textures, so a list can be sorted again after packing. build_atlas_image must run once per
 * packing, because it shifts the places and frees the pixels.
 */
#include "buildingAtlas.h"

#include <strings.h>

#include <cstring>

namespace HeightmapRenderer {

namespace {

struct Cell {
  int x, y, w, h;
  // Strict comparisons let cells share an edge: one spanning x 0 to 96 does not overlap one
  // starting at 96.
  bool overlaps(const Cell& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

// Holds only while atlasX and atlasY are cell origins, before build_atlas_image moves them.
Cell cell_of(const BuildingTexture& t) { return {t.atlasX, t.atlasY, t.width + ATLAS_GUTTER, t.height + ATLAS_GUTTER}; }

// The first placed cell that c overlaps, or -1.
int first_overlap(const DynArray<BuildingTexture>& textures, int placed, const Cell& c) {
  for (int j = 0; j < placed; j++)
    if (c.overlaps(cell_of(textures[j]))) return j;
  return -1;
}

// Tries positions row by row, testing only entries before i, which already have their places.
bool place(DynArray<BuildingTexture>& textures, int i, int width, int height) {
  Cell c{0, 0, textures[i].width + ATLAS_GUTTER, textures[i].height + ATLAS_GUTTER};
  if (c.h > height) return false;
  for (c.y = 0; c.y + c.h <= height; c.y++) {
    c.x = 0;
    while (c.x + c.w <= width) {
      int j = first_overlap(textures, i, c);
      if (j < 0) {
        textures[i].atlasX = c.x, textures[i].atlasY = c.y;
        return true;
      }
      // No x short of the blocking cell's right edge can clear it, so the search jumps there: a
      // 64-wide texture at 0 sends it to 96. An overlap means that edge lies beyond c.x, so the
      // loop always advances.
      c.x = textures[j].atlasX + textures[j].width + ATLAS_GUTTER;
    }
  }
  return false;
}

// Insertion sort: stable, and elements move as raw bytes, as DynArray moves them.
template <class T, class Less>
void stable_sort(DynArray<T>& a, Less less) {
  // Raw storage, so no constructor or destructor runs and each element's buffers keep a single
  // owner.
  alignas(T) unsigned char tmp[sizeof(T)];
  for (int i = 1; i < a.size(); i++) {
    int j = i;
    while (j > 0 && less(a[i], a[j - 1])) j--;
    if (j == i) continue;
    memcpy(tmp, &a[i], sizeof(T));
    // With i = 5 and j = 2, elements 2 to 4 move to 3 to 5 and the saved one goes to 2.
    memmove(static_cast<void*>(&a[j + 1]), &a[j], sizeof(T) * size_t(i - j));
    memcpy(static_cast<void*>(&a[j]), tmp, sizeof(T));
  }
}

int64_t area(const BuildingTexture& t) { return int64_t(t.width) * t.height; }

uint32_t channel_mean4(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int shift) {
  uint32_t sum = (a >> shift & 255) + (b >> shift & 255) + (c >> shift & 255) + (d >> shift & 255);
  // Adding 2 rounds halves up: a sum of 6 gives 2. The largest sum, 1020, gives 255, so nothing
  // spills into the next channel.
  return ((sum + 2) >> 2) << shift;
}

// The texture's rows at (atlasX, atlasY); with `border`, 16 more pixels on every
// side wrapped around from the opposite edge (corners from the opposite corner).
void copy_into_atlas(const BuildingTexture& t, uint32_t* image, int width, bool border) {
  int b = border ? ATLAS_BORDER : 0;
  for (int dy = -b; dy < t.height + b; dy++) {
    // Adding the height keeps the remainder from going negative. With 64 rows, dy = -1 reads row
    // 63 and dy = 64 reads row 0. This needs a side of at least 16 when a border is asked for.
    const uint32_t* src = t.pixels.data + size_t((dy + t.height) % t.height) * size_t(t.width);
    uint32_t* dst = image + size_t(t.atlasY + dy) * size_t(width) + t.atlasX;
    for (int dx = -b; dx < t.width + b; dx++) dst[dx] = src[(dx + t.width) % t.width];
  }
}

}  // namespace

void merge_colour_file(BuildingTexture& t, const uint32_t* file) {
  // The file must hold at least as many pixels as the texture.
  for (int i = 0; i < t.pixels.size(); i++) t.pixels[i] = (t.pixels[i] & 0xFF000000u) | (file[i] & 0x00FFFFFFu);
}

void merge_alpha_file(BuildingTexture& t, const uint32_t* file) {
  for (int i = 0; i < t.pixels.size(); i++) {
    uint32_t f = file[i], grey = ((f >> 16 & 255) + (f >> 8 & 255) + (f & 255)) / 3;
    t.pixels[i] = (t.pixels[i] & 0x00FFFFFFu) | grey << 24;
  }
}

bool pack_building_textures(DynArray<BuildingTexture>& textures, int width, int height) {
  for (int i = 0; i < textures.size(); i++)
    if (!place(textures, i, width, height)) return false;
  return true;
}

bool pack_growing(DynArray<BuildingTexture>& textures, int& width, int& height) {
  width = height = ATLAS_START_SIZE;
  // Each attempt places everything afresh. Sizes run 256 x 256, 256 x 512, 512 x 512 and so on up
  // to 4096 x 4096; on failure the sides keep the oversized values.
  while (!pack_building_textures(textures, width, height)) {
    if (width < height) width *= 2;
    else height *= 2;
    if (width > ATLAS_MAX_SIZE || height > ATLAS_MAX_SIZE) return false;
  }
  return true;
}

void sort_textures_by_area(DynArray<BuildingTexture>& textures) {
  stable_sort(textures, [](const BuildingTexture& a, const BuildingTexture& b) { return area(a) > area(b); });
}

void sort_textures_by_name(DynArray<BuildingTexture>& textures) {
  stable_sort(textures, [](const BuildingTexture& a, const BuildingTexture& b) { return strcasecmp(a.name, b.name) < 0; });
}

void sort_tiles_by_name(DynArray<HouseTileInfo>& tiles) {
  stable_sort(tiles, [](const HouseTileInfo& a, const HouseTileInfo& b) { return strcasecmp(a.name, b.name) < 0; });
}

D3dColor average_colour(const uint32_t* pixels, int count) {
  double sum[4] = {0, 0, 0, 0};
  for (int i = 0; i < count; i++)
    for (int k = 0; k < 4; k++) sum[k] += double(pixels[i] >> (8 * k) & 255);
  float scale = 1.0f / (255.0f * float(count));
  // Bytes 2, 1, 0, 3 are red, green, blue, alpha.
  return vec4_to_color(make_vec4(float(sum[2]) * scale, float(sum[1]) * scale, float(sum[0]) * scale, float(sum[3]) * scale));
}

void build_atlas_image(DynArray<BuildingTexture>& textures, uint32_t* image, int width) {
  for (BuildingTexture& t : textures) {
    t.averageColour = average_colour(t.pixels.data, t.pixels.size());
    t.atlasX += ATLAS_BORDER, t.atlasY += ATLAS_BORDER;
    // A side under 16 would break the wrap arithmetic, so such a texture gets no border and its
    // gutter stays as the image had it.
    copy_into_atlas(t, image, width, t.width > 15 && t.height > 15);
    t.pixels.clear();
  }
}

void reduce_atlas_level(const uint32_t* src, int width, int height, uint32_t* dst) {
  for (int y = 0; y < height / 2; y++)
    for (int x = 0; x < width / 2; x++) {
      const uint32_t* p = src + size_t(2 * y) * size_t(width) + 2 * x;
      uint32_t a = p[0], b = p[1], c = p[width], d = p[width + 1];
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) out |= channel_mean4(a, b, c, d, shift);
      dst[size_t(y) * size_t(width / 2) + x] = out;
    }
}

}  // namespace HeightmapRenderer
