// Builds the sample distance-field data: a font from a TrueType file through
// stb_truetype's distance-field rasteriser (printable ASCII, Latin-1, a few
// symbols and U+FFFD, with the font's kerning pairs) as a descriptor and an
// L8 DDS page, and an icon list whose icons are drawn from analytic distance
// functions into an A8R8G8B8 DDS atlas (colour in RGB, distance in alpha).
// Distances map to bytes as 128 on the outline, +-128 at +-spread pixels.
//   distgen <font.ttf> <out folder> <name prefix>
// writes <prefix>font.fnt, <prefix>font.dds, <prefix>icons.lst, <prefix>icons.dds
// under <out folder>; names inside the files are <prefix>... from the root.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include "stb_truetype.h"

namespace {

constexpr int kFontSize = 32, kFontSpread = 4, kPageW = 512;
constexpr int kIconSide = 48, kIconSpread = 6, kIconDesign = 32;

std::vector<unsigned char> read_file(const char* path) {
  std::vector<unsigned char> data;
  FILE* f = fopen(path, "rb");
  if (!f) return data;
  unsigned char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

void put32(std::vector<unsigned char>& h, int at, uint32_t v) { memcpy(&h[size_t(at)], &v, 4); }

// texelBytes 1: L8; 4: A8R8G8B8 with texels stored as 0xAARRGGBB words.
bool write_dds(const std::string& path, int w, int h, int texelBytes, const std::vector<unsigned char>& texels) {
  std::vector<unsigned char> head(128, 0);
  put32(head, 0, 0x20534444);
  put32(head, 4, 124);
  put32(head, 8, 0x1007 | 0x8);
  put32(head, 12, uint32_t(h));
  put32(head, 16, uint32_t(w));
  put32(head, 20, uint32_t(w * texelBytes));
  put32(head, 76, 32);
  if (texelBytes == 1) {
    put32(head, 80, 0x20000);
    put32(head, 88, 8);
    put32(head, 92, 0xff);
  } else {
    put32(head, 80, 0x41);
    put32(head, 88, 32);
    put32(head, 92, 0xff0000);
    put32(head, 96, 0xff00);
    put32(head, 100, 0xff);
    put32(head, 104, 0xff000000);
  }
  put32(head, 108, 0x1000);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fwrite(head.data(), 1, head.size(), f);
  fwrite(texels.data(), 1, texels.size(), f);
  return fclose(f) == 0;
}

// Shelf packing, left to right, rows top down.
struct Shelf {
  int width, x = 0, y = 0, rowH = 0;
  explicit Shelf(int w) : width(w) {}
  void place(int w, int h, int& ox, int& oy) {
    if (x + w > width) x = 0, y += rowH + 1, rowH = 0;
    ox = x, oy = y;
    x += w + 1;
    if (h > rowH) rowH = h;
  }
  int height() const { return y + rowH; }
};

int pow2_at_least(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

struct FontGlyph {
  int code, x = 0, y = 0, w = 0, h = 0, xoff = 0, yoff = 0;
  float advance = 0;
  std::vector<unsigned char> sdf;
};

std::vector<int> font_codes() {
  std::vector<int> codes;
  for (int c = 32; c < 127; c++) codes.push_back(c);
  for (int c = 160; c < 256; c++) codes.push_back(c);
  for (int c : {0x2022, 0x2026, 0x20AC, 0x2190, 0x2191, 0x2192, 0x2193, 0xFFFD}) codes.push_back(c);
  return codes;
}

bool write_font(const stbtt_fontinfo& font, const std::string& dir, const std::string& prefix) {
  float scale = stbtt_ScaleForPixelHeight(&font, float(kFontSize));
  std::vector<FontGlyph> glyphs;
  Shelf shelf(kPageW);
  for (int c : font_codes()) {
    if (!stbtt_FindGlyphIndex(&font, c)) continue;
    FontGlyph g;
    g.code = c;
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&font, c, &adv, &lsb);
    g.advance = float(adv) * scale;
    unsigned char* sdf = stbtt_GetCodepointSDF(&font, scale, c, kFontSpread, 128, 128.0f / kFontSpread, &g.w, &g.h,
                                               &g.xoff, &g.yoff);
    if (sdf) {
      g.sdf.assign(sdf, sdf + g.w * g.h);
      stbtt_FreeSDF(sdf, nullptr);
      shelf.place(g.w, g.h, g.x, g.y);
    } else {
      g.w = g.h = 0;
    }
    glyphs.push_back(std::move(g));
  }
  int pageH = pow2_at_least(shelf.height());
  std::vector<unsigned char> page(size_t(kPageW * pageH), 0);
  for (const FontGlyph& g : glyphs)
    for (int y = 0; y < g.h; y++) memcpy(&page[size_t((g.y + y) * kPageW + g.x)], &g.sdf[size_t(y * g.w)], size_t(g.w));
  if (!write_dds(dir + prefix + "font.dds", kPageW, pageH, 1, page)) return false;

  int ascent, descent, gap;
  stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
  FILE* f = fopen((dir + prefix + "font.fnt").c_str(), "w");
  if (!f) return false;
  fprintf(f, "info face=\"DejaVu Sans\" size=%d spread=%d\n", kFontSize, kFontSpread);
  fprintf(f, "common lineHeight=%d base=0 scaleW=%d scaleH=%d\n", int(lroundf(float(ascent - descent + gap) * scale)),
          kPageW, pageH);
  fprintf(f, "page id=0 file=\"%sfont\"\n", prefix.c_str());
  fprintf(f, "chars count=%d\n", int(glyphs.size()));
  // yoffset: the glyph's top above the baseline, where the pen runs.
  for (const FontGlyph& g : glyphs)
    fprintf(f, "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%g\n", g.code, g.x, g.y, g.w,
            g.h, g.xoff, -g.yoff, g.advance);
  std::vector<std::string> pairs;
  for (const FontGlyph& a : glyphs)
    for (const FontGlyph& b : glyphs) {
      if (a.code > 126 || b.code > 126) continue;
      int k = stbtt_GetCodepointKernAdvance(&font, a.code, b.code);
      if (!k) continue;
      char line[96];
      snprintf(line, sizeof line, "kerning first=%d second=%d amount=%g\n", a.code, b.code, float(k) * scale);
      pairs.push_back(line);
    }
  fprintf(f, "kernings count=%d\n", int(pairs.size()));
  for (const std::string& p : pairs) fputs(p.c_str(), f);
  return fclose(f) == 0;
}

// Signed distance in pixels from a point to a shape, negative inside, on a
// kIconSide square centred at 0.
using IconShape = std::function<float(float x, float y)>;

struct IconDef {
  const char* name;
  uint32_t rgb;
  IconShape shape;
  // Placed by its centre; else by the top-left corner of its design box (the
  // loading screen lays its icons out that way).
  bool centred = true;
};

float box_dist(float x, float y, float hw, float hh) {
  float dx = fabsf(x) - hw, dy = fabsf(y) - hh;
  float ox = fmaxf(dx, 0), oy = fmaxf(dy, 0);
  return sqrtf(ox * ox + oy * oy) + fminf(fmaxf(dx, dy), 0);
}

// Distance to an isosceles triangle pointing up, apex at (0, -h), base at y = h
// of half width w.
float triangle_dist(float x, float y, float w, float h) {
  float ax = fabsf(x), len = sqrtf(w * w + 4 * h * h);
  float side = ((ax - 0) * 2 * h - (y + h) * w) / len;  // outward normal of the slanted edge
  return fmaxf(side, y - h);
}

// The game's logo: a mountain under a sun.
float logo_dist(float x, float y) {
  float sun = sqrtf((x - 8) * (x - 8) + (y + 9) * (y + 9)) - 7;
  float mountain = triangle_dist(x + 3, y - 3, 17, 15);
  return fminf(sun, mountain);
}

// The maker's mark: a T over a bar.
float tovrenza_dist(float x, float y) {
  float stem = box_dist(x, y + 1, 3.5f, 12);
  float top = box_dist(x, y + 12, 15, 3.5f);
  return fminf(stem, top);
}

// A horseshoe magnet: an upper half ring with two legs down.
float mana_magnet_dist(float x, float y) {
  float ring = fabsf(sqrtf(x * x + (y + 2) * (y + 2)) - 11) - 4.5f;
  float arch = y <= -2 ? ring : 1e9f;
  float legs = fminf(box_dist(x - 11, y - 7, 4.5f, 9), box_dist(x + 11, y - 7, 4.5f, 9));
  return fminf(arch, legs);
}

std::vector<IconDef> icon_defs() {
  return {
      {"circle", 0xFF3030, [](float x, float y) { return sqrtf(x * x + y * y) - 15; }},
      {"ring", 0x30C0FF, [](float x, float y) { return fabsf(sqrtf(x * x + y * y) - 12) - 4; }},
      {"cross", 0x40FF40,
       [](float x, float y) { return fminf(box_dist(x, y, 15, 4), box_dist(x, y, 4, 15)); }},
      {"diamond", 0xFFD020, [](float x, float y) { return (fabsf(x) + fabsf(y) - 16) * 0.70710678f; }},
      {"logo", 0xFFC040, logo_dist, false},
      {"tovrenza", 0xFFFFFF, tovrenza_dist, false},
      {"mana_magnet", 0x60A0FF, mana_magnet_dist, false},
  };
}

bool write_icons(const std::string& dir, const std::string& prefix) {
  std::vector<IconDef> defs = icon_defs();
  int atlasW = pow2_at_least(int(defs.size()) * kIconSide), atlasH = kIconSide;
  std::vector<unsigned char> atlas(size_t(atlasW * atlasH * 4), 0);
  for (size_t i = 0; i < defs.size(); i++)
    for (int y = 0; y < kIconSide; y++)
      for (int x = 0; x < kIconSide; x++) {
        float d = defs[i].shape(float(x) + 0.5f - kIconSide / 2.0f, float(y) + 0.5f - kIconSide / 2.0f);
        float v = fminf(fmaxf(128.0f - d * 128.0f / kIconSpread, 0), 255);
        uint32_t texel = uint32_t(lroundf(v)) << 24 | defs[i].rgb;
        memcpy(&atlas[size_t((y * atlasW + int(i) * kIconSide + x) * 4)], &texel, 4);
      }
  if (!write_dds(dir + prefix + "icons.dds", atlasW, atlasH, 4, atlas)) return false;
  FILE* f = fopen((dir + prefix + "icons.lst").c_str(), "w");
  if (!f) return false;
  fprintf(f, "info file=\"%sicons\" scaleW=%d scaleH=%d spread=%d\n", prefix.c_str(), atlasW, atlasH, kIconSpread);
  fprintf(f, "icons count=%d\n", int(defs.size()));
  const int margin = (kIconSide - kIconDesign) / 2;
  for (size_t i = 0; i < defs.size(); i++) {
    int anchor = defs[i].centred ? kIconSide / 2 : margin;
    fprintf(f, "icon \"%s\" %d %d %d %d %d %d %d %d\n", defs[i].name, kIconDesign, kIconDesign, int(i) * kIconSide, 0,
            kIconSide, kIconSide, -anchor, anchor);
  }
  return fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: distgen <font.ttf> <out folder> <name prefix>\n");
    return 2;
  }
  std::vector<unsigned char> ttf = read_file(argv[1]);
  stbtt_fontinfo font;
  if (ttf.empty() || !stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    fprintf(stderr, "distgen: can't read font '%s'\n", argv[1]);
    return 1;
  }
  std::string dir = std::string(argv[2]) + "/", prefix = argv[3];
  if (!write_font(font, dir, prefix) || !write_icons(dir, prefix)) {
    fprintf(stderr, "distgen: can't write into '%s'\n", argv[2]);
    return 1;
  }
  return 0;
}
