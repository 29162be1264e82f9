// Builds the bitmap font image "font.tga" from a TrueType font: a 16 x 16 grid
// of 16 x 16 cells indexed by byte value (Latin-1), white glyphs whose alpha is
// the coverage, rows bottom first as the engine reads them.
//   fontgen <font.ttf> <out.tga>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include "stb_truetype.h"

namespace {

constexpr int kCell = 16, kSide = 16 * kCell;
constexpr float kPixelHeight = 15.0f;
constexpr int kBaseline = 3;  // pixels above the cell's bottom

std::vector<unsigned char> read_file(const char* path) {
  std::vector<unsigned char> data;
  FILE* f = fopen(path, "rb");
  // A file that can't be opened gives the same empty result as an empty one; main rejects both.
  if (!f) return data;
  unsigned char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

// Codes 0 to 32 and 127 to 160 are left out, so their cells keep alpha 0.
bool printable(int c) { return (c > 32 && c < 127) || c > 160; }

// Image rows top first, alpha only.
void draw_glyph(const stbtt_fontinfo& font, float scale, int c, std::vector<unsigned char>& alpha) {
  int x0, y0, x1, y1;
  stbtt_GetCodepointBitmapBox(&font, c, scale, scale, &x0, &y0, &x1, &y1);
  int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return;
  std::vector<unsigned char> bitmap(size_t(w * h));
  stbtt_MakeCodepointBitmap(&font, bitmap.data(), w, h, w, scale, scale, c);
  int cellX = (c % 16) * kCell, cellY = (c / 16) * kCell;
  // y0 is measured from the baseline with y down, so it is negative for ink above it: y0 = -11
  // gives top = 16 - 3 - 11 = 2. A glyph 9 pixels wide starts at column 3.
  int left = (kCell - w) / 2, top = kCell - kBaseline + y0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int px = left + x, py = top + y;
      // Ink outside the cell is dropped; otherwise it would land in a neighbouring cell or outside
      // the image.
      if (px < 0 || px >= kCell || py < 0 || py >= kCell) continue;
      alpha[size_t((cellY + py) * kSide + cellX + px)] = bitmap[size_t(y * w + x)];
    }
}

bool write_tga(const char* path, const std::vector<unsigned char>& alpha) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  unsigned char header[18] = {};
  // Type 2 is uncompressed true colour. Sizes are little-endian, so 256 is stored as 0, 1. The 8
  // in byte 17 declares eight alpha bits and leaves the origin at the bottom left, which is why
  // the rows below are written from last to first.
  header[2] = 2;
  header[12] = kSide & 255, header[13] = kSide >> 8;
  header[14] = kSide & 255, header[15] = kSide >> 8;
  header[16] = 32, header[17] = 8;
  fwrite(header, 1, sizeof header, f);
  for (int y = kSide - 1; y >= 0; y--)
    for (int x = 0; x < kSide; x++) {
      unsigned char px[4] = {255, 255, 255, alpha[size_t(y * kSide + x)]};
      fwrite(px, 1, 4, f);
    }
  return fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: fontgen <font.ttf> <out.tga>\n");
    return 2;
  }
  std::vector<unsigned char> ttf = read_file(argv[1]);
  stbtt_fontinfo font;
  // The font info keeps pointing into the bytes of ttf, so ttf must stay alive and unresized until
  // the last glyph is drawn.
  if (ttf.empty() || !stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    fprintf(stderr, "fontgen: can't read font '%s'\n", argv[1]);
    return 1;
  }
  float scale = stbtt_ScaleForPixelHeight(&font, kPixelHeight);
  std::vector<unsigned char> alpha(size_t(kSide * kSide));
  for (int c = 0; c < 256; c++)
    if (printable(c)) draw_glyph(font, scale, c, alpha);
  if (!write_tga(argv[2], alpha)) {
    fprintf(stderr, "fontgen: can't write '%s'\n", argv[2]);
    return 1;
  }
  return 0;
}
