// Writes the world renderer's textures as DDS files into the folder given on
// the command line. Every texel comes from a fixed seed, so each build writes
// the same bytes. Formats are the two the texture loader takes uncompressed
// with mips: A8R8G8B8 and L8, each with its full chain down to 1 x 1.
//
// A texture is a size, a format and a function that fills level 0; lower
// levels are box-filtered from the level above (the sides must be powers of 2).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Format { ARGB8, L8 };

struct Image {
  int width, height, channels;  // channels: 4 (bytes b, g, r, a) or 1
  std::vector<uint8_t> texels;
};

// xorshift64*: the same stream on every machine.
struct Rng {
  uint64_t s;
  uint32_t next() {
    s ^= s >> 12, s ^= s << 25, s ^= s >> 27;
    return uint32_t((s * 0x2545F4914F6CDD1DULL) >> 32);
  }
};

// Independent white noise in every channel: tiles by construction, and a
// point-filtered look-up gives an uncorrelated value per texel and channel.
void fill_noise(Image& img) {
  Rng r{0x9E3779B97F4A7C15ULL};
  for (uint8_t& b : img.texels) b = uint8_t(r.next() >> 24);
}

// Tileable value noise: a lattice of `cells` random values per side, smoothly
// interpolated; octaves of doubling frequency and halving weight, in [0, 1].
struct TileNoise {
  std::vector<float> lattice[5];
  int base;

  TileNoise(uint64_t seed, int baseCells) : base(baseCells) {
    Rng r{seed};
    for (int o = 0; o < 5; o++) {
      int n = base << o;
      lattice[o].resize(size_t(n) * n);
      for (float& v : lattice[o]) v = float(r.next() >> 8) / 16777216.0f;
    }
  }
  float octave(int o, float u, float v) const {
    int n = base << o;
    float x = u * float(n), y = v * float(n);
    int x0 = int(x), y0 = int(y);
    float fx = x - float(x0), fy = y - float(y0);
    fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
    auto at = [&](int i, int j) { return lattice[o][size_t((j % n + n) % n) * n + size_t((i % n + n) % n)]; };
    float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
  }
  float operator()(float u, float v) const {
    float sum = 0, weight = 0.5f, total = 0;
    for (int o = 0; o < 5; o++, weight *= 0.5f) sum += weight * octave(o, u, v), total += weight;
    return sum / total;
  }
};

uint8_t to_byte(float v) { return uint8_t(v <= 0 ? 0 : v >= 1 ? 255 : int(v * 255.0f + 0.5f)); }

// Calls texel(u, v) for every texel and stores its b, g, r, a.
template <class F>
void fill_argb(Image& img, F texel) {
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) {
      uint32_t c = texel((float(x) + 0.5f) / float(img.width), (float(y) + 0.5f) / float(img.height));
      memcpy(&img.texels[(size_t(y) * img.width + x) * 4], &c, 4);
    }
}

uint32_t argb(float r, float g, float b, float a) {
  return uint32_t(to_byte(a)) << 24 | uint32_t(to_byte(r)) << 16 | uint32_t(to_byte(g)) << 8 | to_byte(b);
}

// Grey ground detail around 0.5: the land shader scales its colour by it.
void fill_detail(Image& img) {
  TileNoise n(0xD1E7A11ULL, 8);
  fill_argb(img, [&](float u, float v) {
    float d = n(u, v);
    return argb(d, d, d, 1);
  });
}

// Foam: white streaks where the noise runs high, clear elsewhere.
void fill_foam(Image& img) {
  TileNoise n(0xF0A4ULL, 4);
  fill_argb(img, [&](float u, float v) {
    float k = n(u, v), f = (k - 0.45f) * 4.0f;
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    return argb(f, f, f, f);
  });
}

// Lava: dark crust split by bright, hot seams along the noise's mid-level.
void fill_lava(Image& img) {
  TileNoise n(0x1A7AULL, 4);
  fill_argb(img, [&](float u, float v) {
    float k = n(u, v), seam = 1.0f - std::fabs(k - 0.5f) * 6.0f;
    float heat = seam < 0 ? 0.15f : 0.15f + 0.85f * seam;
    return argb(heat * 1.6f, heat * heat * 0.7f, heat * heat * heat * 0.2f, 1);
  });
}

// The effect atlases: 512 x 256 in 64-texel cells, eight to a row; every cell
// clears to transparent at its border so mip levels never bleed between cells.
constexpr int kCell = 64;

struct Cell {
  int index;   // row * 8 + column
  float x, y;  // -1..1 across the cell, y down
  float r;     // distance from the centre, 1 at the middle of an edge
};

Cell cell_at(float u, float v) {
  float cx = u * 512.0f / kCell, cy = v * 256.0f / kCell;
  int col = int(cx), row = int(cy);
  float x = (cx - float(col)) * 2 - 1, y = (cy - float(row)) * 2 - 1;
  return {row * 8 + col, x, y, std::sqrt(x * x + y * y)};
}

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
float soft_disc(float r) { return clamp01(1 - r) * clamp01(1 - r); }

// Glow: row 0 is the trail ribbon, tiling along u with its core at v = 1/8;
// the other rows repeat four sprites by column: a soft light (the trail head
// sprite sits in cell 8), a four-pointed spark, a flame and a ring. White, so
// the particle's colour gives the hue.
void fill_glowfx(Image& img) {
  TileNoise n(0x6C0F7ULL, 8);
  fill_argb(img, [&](float u, float v) {
    Cell c = cell_at(u, v);
    if (c.index < 8) {
      float across = std::fabs(c.y), streak = 0.7f + 0.3f * n(u, 0.5f);
      float a = std::exp(-across * across * 6.0f) * clamp01((1 - across) * 8.0f) * streak;
      return argb(1, 1, 1, a);
    }
    float a = 0;
    switch (c.index % 4) {
      case 0: a = soft_disc(c.r); break;
      case 1: {
        float arms = clamp01(1 - std::fabs(c.x) * 12) + clamp01(1 - std::fabs(c.y) * 12);
        a = clamp01(soft_disc(c.r * 2.0f) + arms * clamp01(1 - c.r)); break;
      }
      case 2: a = soft_disc(c.r * (0.8f + 0.5f * n(u, v))) * clamp01(1.5f - c.y); break;
      default: a = clamp01(1 - std::fabs(c.r - 0.6f) * 5.0f) * clamp01((1 - c.r) * 4.0f); break;
    }
    return argb(1, 1, 1, a);
  });
}

// Blend: puffs of smoke and dust, the noise cutting their edges; the column
// picks how dense and how ragged, the noise differs in every cell.
void fill_blendfx(Image& img) {
  TileNoise n(0xB1E2DULL, 16);
  fill_argb(img, [&](float u, float v) {
    Cell c = cell_at(u, v);
    float k = n(u, v), density = 0.6f + 0.1f * float(c.index % 4);
    float a = clamp01(soft_disc(c.r * (0.7f + 0.6f * k)) * (0.5f + k) * density * 1.5f);
    float grey = 0.8f + 0.2f * k;
    return argb(grey, grey, grey, a);
  });
}

// Lightning: a white core along the middle of v with a blue halo, flickering
// along u (which tiles, the bolt repeating it every 16 widths).
void fill_lightning(Image& img) {
  TileNoise n(0x11647ULL, 8);
  fill_argb(img, [&](float u, float v) {
    float d = std::fabs(v - 0.5f) * 2, flicker = 0.75f + 0.25f * n(u, 0.5f);
    float core = std::exp(-d * d * 60.0f), halo = std::exp(-d * d * 6.0f) * clamp01((1 - d) * 6.0f);
    float a = clamp01((core + 0.5f * halo) * flicker);
    return argb(0.7f + 0.3f * core, 0.8f + 0.2f * core, 1, a);
  });
}

struct TextureDef {
  const char* name;
  int width, height;
  Format format;
  void (*fill)(Image&);
};

const TextureDef textures[] = {
    {"noise.dds", 256, 256, Format::ARGB8, fill_noise},
    {"detail.dds", 256, 256, Format::ARGB8, fill_detail},
    {"foam.dds", 256, 256, Format::ARGB8, fill_foam},
    {"lava.dds", 256, 256, Format::ARGB8, fill_lava},
    {"blendfx.dds", 512, 256, Format::ARGB8, fill_blendfx},
    {"glowfx.dds", 512, 256, Format::ARGB8, fill_glowfx},
    {"lightning.dds", 128, 64, Format::ARGB8, fill_lightning},
};

Image half_size(const Image& a) {
  Image b{a.width > 1 ? a.width / 2 : 1, a.height > 1 ? a.height / 2 : 1, a.channels, {}};
  b.texels.resize(size_t(b.width) * b.height * b.channels);
  int sx = a.width > 1 ? 2 : 1, sy = a.height > 1 ? 2 : 1;
  for (int y = 0; y < b.height; y++)
    for (int x = 0; x < b.width; x++)
      for (int c = 0; c < a.channels; c++) {
        int sum = 0;
        for (int j = 0; j < sy; j++)
          for (int i = 0; i < sx; i++) sum += a.texels[(size_t(y * sy + j) * a.width + x * sx + i) * a.channels + c];
        int n = sx * sy;
        b.texels[(size_t(y) * b.width + x) * b.channels + c] = uint8_t((sum + n / 2) / n);
      }
  return b;
}

void put32(std::vector<uint8_t>& f, int at, uint32_t v) { memcpy(f.data() + at, &v, 4); }

std::vector<uint8_t> dds_header(const TextureDef& t, int levels) {
  std::vector<uint8_t> h(128, 0);
  bool argb = t.format == Format::ARGB8;
  put32(h, 0, 0x20534444);                  // "DDS "
  put32(h, 4, 124);
  put32(h, 8, 0x1007 | 0x8 | 0x20000);      // caps, height, width, pixel format, pitch, mip count
  put32(h, 12, uint32_t(t.height));
  put32(h, 16, uint32_t(t.width));
  put32(h, 20, uint32_t(t.width * (argb ? 4 : 1)));
  put32(h, 28, uint32_t(levels));
  put32(h, 76, 32);
  put32(h, 80, argb ? 0x41 : 0x20000);      // RGB with alpha, or luminance
  put32(h, 88, argb ? 32 : 8);
  if (argb) {
    put32(h, 92, 0xff0000), put32(h, 96, 0xff00), put32(h, 100, 0xff), put32(h, 104, 0xff000000);
  } else {
    put32(h, 92, 0xff);
  }
  put32(h, 108, 0x1000 | 0x400000 | 0x8);  // texture, mipmap, complex
  return h;
}

bool write_texture(const TextureDef& t, const std::string& dir) {
  Image img{t.width, t.height, t.format == Format::ARGB8 ? 4 : 1, {}};
  img.texels.resize(size_t(t.width) * t.height * img.channels);
  t.fill(img);
  int levels = 1;
  for (int s = t.width > t.height ? t.width : t.height; s > 1; s >>= 1) levels++;
  std::vector<uint8_t> file = dds_header(t, levels);
  for (int l = 0; l < levels; l++) {
    file.insert(file.end(), img.texels.begin(), img.texels.end());
    if (l + 1 < levels) img = half_size(img);
  }
  std::string path = dir + "/" + t.name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "texgen: cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
  ok = fclose(f) == 0 && ok;
  if (!ok) fprintf(stderr, "texgen: error writing %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: texgen <output folder>\n");
    return 2;
  }
  for (const TextureDef& t : textures)
    if (!write_texture(t, argv[1])) return 1;
  return 0;
}
