// A texture repeats once across a cell's side, so every pattern tiles: course
// heights and joint spacings add up to the texture's size, and the noise comes
// from lattices that repeat with it. Stones, flags, planks and roof tiles are
// blocks laid in courses, each block with a tone of its own, light on the edge
// that faces up and shaded on the one below. Deterministic: every value is
// hashed from a position, no random state.
#include "tileTextures.h"

#include <cmath>

namespace {

struct Rgb {
  float r, g, b;
};
Rgb operator*(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

uint32_t byte_of(float v) { return uint32_t(std::lround((v < 0 ? 0 : v > 1 ? 1 : v) * 255)); }
uint32_t pack(Rgb c) { return byte_of(c.r) << 16 | byte_of(c.g) << 8 | byte_of(c.b); }
uint32_t grey(int v) { return uint32_t(v) * 0x010101u; }

// A value in [0, 1) hashed from three integers.
float hashed(int a, int b, int c) {
  uint32_t h = uint32_t(a) * 0x8DA6B343u ^ uint32_t(b) * 0xD8163841u ^ uint32_t(c) * 0xCB1AB31Fu;
  h ^= h >> 16, h *= 0x7FEB352Du, h ^= h >> 15, h *= 0x846CA68Bu, h ^= h >> 16;
  return float(h >> 8) / 16777216.0f;
}

int wrap(int v, int n) { return (v % n + n) % n; }

// Smooth noise in [-1, 1] from a lattice of cx x cy cells stretched over a
// w x h texture and repeating with it.
float lattice_noise(int x, int y, int w, int h, int cx, int cy, int seed) {
  float u = (float(x) + 0.5f) * float(cx) / float(w), v = (float(y) + 0.5f) * float(cy) / float(h);
  int i = int(std::floor(u)), j = int(std::floor(v));
  float fu = u - float(i), fv = v - float(j);
  fu = fu * fu * (3 - 2 * fu), fv = fv * fv * (3 - 2 * fv);
  auto at = [&](int di, int dj) { return hashed(wrap(i + di, cx), wrap(j + dj, cy), seed); };
  float upper = at(0, 0) + (at(1, 0) - at(0, 0)) * fu, lower = at(0, 1) + (at(1, 1) - at(0, 1)) * fu;
  return (upper + (lower - upper) * fv) * 2 - 1;
}

// Three octaves of lattice noise, each with twice the cells and half the weight.
float grain(int x, int y, int w, int h, int cx, int cy, int seed) {
  return (lattice_noise(x, y, w, h, cx, cy, seed) * 4 + lattice_noise(x, y, w, h, cx * 2, cy * 2, seed + 1) * 2 +
          lattice_noise(x, y, w, h, cx * 4, cy * 4, seed + 2)) /
         7;
}

// Where a pixel lies among blocks laid in courses across a texture `span`
// pixels long: the course (given by its thickness) and the block in it, and
// the pixels between it and the block's four edges (0 on the edge itself).
// Each course has `blocks` joints, evenly spaced from a hashed start and
// moved by up to `jitter` pixels.
struct Courses {
  const int* thickness;  // adds up to the texture's other side
  int span, blocks, jitter, seed;
};

struct BlockSpot {
  int course, block;
  int fromTop, fromBottom, fromLeft, fromRight;
};

int joint(const Courses& c, int course, int k) {
  int start = int(hashed(course, 0, c.seed) * float(c.span));
  return start + k * c.span / c.blocks + int(std::lround((hashed(course, k + 1, c.seed) * 2 - 1) * float(c.jitter)));
}

BlockSpot block_spot(const Courses& c, int along, int across) {
  BlockSpot s{0, 0, 0, 0, 0, 0};
  int top = 0;
  while (across >= top + c.thickness[s.course]) top += c.thickness[s.course++];
  s.fromTop = across - top;
  s.fromBottom = c.thickness[s.course] - 1 - s.fromTop;
  s.fromLeft = c.span;
  for (int k = 0; k < c.blocks; k++) {
    int d = wrap(along - joint(c, s.course, k), c.span);
    if (d < s.fromLeft) s.fromLeft = d, s.block = k;
  }
  s.fromRight = wrap(joint(c, s.course, (s.block + 1) % c.blocks) - 1 - along, c.span);
  return s;
}

// A block's face: its own tone, lit on the upper edge, shaded on the lower
// and on the right, inside joints of `gap` pixels.
float bevel(const BlockSpot& s, int gap) {
  if (s.fromTop == gap) return 1.14f;
  if (s.fromBottom == 0) return 0.78f;
  if (s.fromLeft == gap) return 1.06f;
  if (s.fromRight == 0) return 0.86f;
  return 1;
}

bool in_joint(const BlockSpot& s, int gap) { return s.fromTop < gap || s.fromLeft < gap; }

// Ashlar: courses of squared stones of several lengths in dark joints.
const int STONE_COURSES[] = {14, 18, 16, 16};
const Courses STONE{STONE_COURSES, 64, 3, 6, 11};

uint32_t stone(int x, int y) {
  BlockSpot s = block_spot(STONE, x, y);
  float g = grain(x, y, 64, 64, 8, 8, 20);
  if (in_joint(s, 2)) return pack(Rgb{0.33f, 0.31f, 0.28f} * (1 + 0.12f * g));
  Rgb face = mix(Rgb{0.58f, 0.57f, 0.54f}, Rgb{0.66f, 0.57f, 0.42f}, hashed(s.course, s.block, 12) * 0.7f);
  float tone = 0.8f + 0.3f * hashed(s.course, s.block, 13);
  return pack(face * (tone * bevel(s, 2) * (1 + 0.08f * g + 0.04f * (hashed(x, y, 14) - 0.5f))));
}

uint32_t stone_alpha(int x, int y) {
  BlockSpot s = block_spot(STONE, x, y);
  return grey(in_joint(s, 2) ? 90 : 170 + int(hashed(s.course, s.block, 13) * 60));
}

// Sandy flagstones, two rows of two, in narrow joints.
const int FLOOR_ROWS[] = {32, 32};
const Courses FLOOR{FLOOR_ROWS, 64, 2, 4, 31};

uint32_t floor_flags(int x, int y) {
  BlockSpot s = block_spot(FLOOR, x, y);
  float g = grain(x, y, 64, 64, 6, 6, 40);
  if (in_joint(s, 2)) return pack(Rgb{0.40f, 0.34f, 0.26f} * (1 + 0.1f * g));
  float tone = 0.84f + 0.24f * hashed(s.course, s.block, 32);
  return pack(Rgb{0.72f, 0.62f, 0.47f} * (tone * bevel(s, 2) * (1 + 0.07f * g + 0.04f * (hashed(x, y, 33) - 0.5f))));
}

// Lime plaster: cream, faintly clouded and pitted.
uint32_t plaster(int x, int y) {
  float cloud = grain(x, y, 64, 64, 4, 4, 50), fine = lattice_noise(x, y, 64, 64, 32, 32, 53);
  float pit = hashed(x, y, 54) > 0.993f ? 0.88f : 1.0f;
  Rgb c = mix(Rgb{0.88f, 0.85f, 0.76f}, Rgb{0.84f, 0.77f, 0.62f}, 0.5f + 0.5f * cloud);
  return pack(c * ((1 + 0.07f * cloud + 0.02f * fine) * pit));
}

// Upright planks of uneven widths (the courses run across the texture, each
// plank cut once), dark gaps between them, grain along them and now and then
// a knot.
const int PLANK_WIDTHS[] = {8, 7, 9, 8};
const Courses PLANKS{PLANK_WIDTHS, 64, 1, 0, 61};

uint32_t planks(int x, int y) {
  BlockSpot s = block_spot(PLANKS, y, x);
  if (s.fromTop < 1 || s.fromLeft < 1) return pack(Rgb{0.19f, 0.12f, 0.07f});
  float streak = lattice_noise(x, y, 32, 64, 16, 2, 62 + s.course) * 0.6f + lattice_noise(x, y, 32, 64, 32, 4, 66) * 0.4f;
  float tone = 0.82f + 0.3f * hashed(s.course, 0, 63);
  float side = s.fromTop == 1 ? 1.1f : s.fromBottom == 0 ? 0.84f : 1.0f;
  float knotY = hashed(s.course, 1, 64) * 64, dx = float(s.fromTop) - float(PLANK_WIDTHS[s.course]) * 0.5f;
  float dy = float(wrap(int(float(y) - knotY + 32), 64) - 32);
  float knot = hashed(s.course, 2, 65) > 0.5f && dx * dx + dy * dy * 0.5f < 3.5f ? 0.62f : 1.0f;
  return pack(Rgb{0.52f, 0.36f, 0.21f} * (tone * side * knot * (1 + 0.14f * streak)));
}

// Overlapping roof tiles in rows, each tile darker where the row above laps
// over it and with a shadow under its lower edge.
const int TILE_ROWS[] = {8, 8, 8, 8};
const Courses ROOF{TILE_ROWS, 64, 4, 2, 71};

uint32_t roof(int x, int y) {
  BlockSpot s = block_spot(ROOF, x, y);
  if (s.fromLeft < 1 || s.fromBottom == 0) return pack(Rgb{0.2f, 0.09f, 0.06f});
  float lap = 0.72f + 0.36f * float(s.fromTop) / 7.0f;
  float tone = 0.84f + 0.26f * hashed(s.course, s.block, 72);
  float g = grain(x, y, 64, 32, 8, 4, 73);
  return pack(Rgb{0.56f, 0.27f, 0.17f} * (tone * lap * (1 + 0.08f * g)));
}

const TextureFile TEXTURES[] = {
    {"brick.png", 64, 64,
     [](int x, int y) { return (y % 16 < 2 || (x + (y / 16 % 2) * 16) % 32 < 2) ? 0xC8C0B0u : 0xA0482Cu; }},
    {"brick@g.png", 64, 64, [](int x, int y) { return grey((y % 16 < 2 || x % 32 < 2) ? 90 : 230); }},
    {"roof.png", 64, 32, roof},
    {"stone.png", 64, 64, stone},
    {"stone@g.png", 64, 64, stone_alpha},
    {"plaster.png", 64, 64, plaster},
    {"floor.png", 64, 64, floor_flags},
    {"wood.png", 32, 64, planks},
};

}  // namespace

std::span<const TextureFile> tile_textures() { return TEXTURES; }
