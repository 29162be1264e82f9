// Loading a distance-field font and looking its glyphs up. Glyphs keep the
// descriptor's order; consecutive codes form runs and kerning pairs with the
// same first code form groups, both in file order, so a lookup is a short
// linear scan over the runs or groups.
#include <physfs.h>

#include "distDescriptor.h"
#include "distFont.h"
#include "textures.h"

namespace {

const char kCharFormat[] = "char id=%d x=%f y=%f width=%f height=%f xoffset=%f yoffset=%f xadvance=%f";
// Also the item format for count(): its shortest line is 30 characters, so a count of 1000 needs
// at least 30000 bytes left in the file.
const char kKerningFormat[] = "kerning first=%d second=%d amount=%f";

// Runs are half open. Codes 65, 66, 67 at indices 0 to 2 become {65, 68, 0}, and a following 97
// starts {97, 98, 3}.
void add_run(DynArray<DistGlyphRun>& runs, int code, int index) {
  if (!runs.empty() && runs.back().end == code)
    runs.back().end++;
  else
    runs.push({code, code + 1, index});
}

void add_kern_first(DynArray<DistKernFirst>& firsts, int first, int index) {
  if (!firsts.empty() && firsts.back().first == first)
    firsts.back().count++;
  else
    firsts.push({first, index, 1});
}

}  // namespace

PHYSFS_File* open_dist_descriptor(const char* path) {
  if (!path || strlen(path) >= 260) return nullptr;
  TempString<260> name(path);
  return PHYSFS_openRead(name);
}

Texture* get_dist_texture(const char* name) { return PHYSFS_exists(name) ? get_texture(name, false) : nullptr; }

DistFont::~DistFont() { clear(); }

// The batch state holds the page's pointer, so it goes before the texture is released.
void DistFont::clear() {
  delete state;
  state = nullptr;
  if (page) free_texture(page);
  page = nullptr;
  glyphs.clear();
  runs.clear();
  kernings.clear();
  kernFirsts.clear();
}

bool DistFont::load(const char* path) {
  DescriptorReader in(open_dist_descriptor(path));
  if (!in.isOpen()) return false;
  // Comes after the open, so a path that does not open leaves the loaded font as it was.
  clear();
  char face[256], file[256], texName[260];
  int width = 0, height = 0, n = 0;
  if (!in.line(3, "info face=\"%255[^\"]\" size=%d spread=%d", face, &size, &spread)) return false;
  if (!in.line(3, "common lineHeight=%d base=0 scaleW=%d scaleH=%d", &lineHeight, &width, &height)) return false;
  invScaleW = 1.0f / float(width);
  invScaleH = 1.0f / float(height);
  if (!in.line(1, "page id=0 file=\"%255[^\"]\"", file)) return false;
  // 255 characters, ".dds" and the terminator fill the 260 bytes exactly.
  sformat(texName, "%s.dds", file);
  if (!in.count("chars count=%d", kCharFormat, n)) return false;
  glyphs.resize(n);
  for (int i = 0; i < n; i++) {
    DistGlyph& g = glyphs[i];
    int code = 0;
    if (!in.line(8, kCharFormat, &code, &g.u, &g.v, &g.width, &g.height, &g.xoffset, &g.yoffset, &g.xadvance))
      return false;
    // The descriptor gives texels; the glyph keeps fractions of the atlas. x=128 in a width of 512
    // becomes 0.25.
    g.u *= invScaleW;
    g.v *= invScaleH;
    add_run(runs, code, i);
  }
  if (!in.count("kernings count=%d", kKerningFormat, n)) return false;
  kernings.resize(n);
  for (int i = 0; i < n; i++) {
    int first = 0;
    if (!in.line(3, kKerningFormat, &first, &kernings[i].second, &kernings[i].amount)) return false;
    add_kern_first(kernFirsts, first, i);
  }
  page = get_dist_texture(texName);
  if (!page) return false;
  if (!state) {
    // Without the shader the font still loads and answers glyph and kerning lookups, but has no
    // batch state.
    if (!dist_font_shader) return true;
    state = new DistFontBatchState(dist_font_shader, dist_font_vdecl, int(sizeof(DistTextVertex)), page);
  }
  state->texture = page;
  return true;
}

// In the run {97, 123, 26}, code 99 gives index 28. Null when no run holds the code.
const DistGlyph* DistFont::getGlyph(int code) const {
  for (const DistGlyphRun& r : runs)
    if (r.first <= code && code < r.end) return &glyphs[r.base + code - r.first];
  return nullptr;
}

// A first code whose pairs are not adjacent in the file has several groups, so the scan goes on
// after a group that lacks the pair.
float DistFont::getKerning(int first, int second) const {
  for (const DistKernFirst& f : kernFirsts) {
    if (f.first != first) continue;
    for (int i = f.index; i < f.index + f.count; i++)
      if (kernings[i].second == second) return kernings[i].amount;
  }
  return 0;
}

// A code without a glyph is replaced by U+FFFD, and prev takes the replacement too, so kerning
// follows the glyph returned. If that is absent as well, the result is null and kern is 0.
const DistGlyph* DistFont::glyphStep(int code, int& prev, float& kern) const {
  const DistGlyph* g = getGlyph(code);
  if (!g) {
    code = 0xFFFD;
    g = getGlyph(code);
  }
  kern = g ? getKerning(prev, code) : 0;
  prev = code;
  return g;
}

// Returns the bytes consumed; a truncated sequence consumes what is left.
int decode_utf8_char(const char* p, int len, int* code) {
  *code = -1;
  if (len < 1) return 0;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(p);
  uint32_t c = s[0];
  if (c < 0x80) {
    *code = int(c);
    return 1;
  }
  int need;
  // min is the smallest code that needs this length. It refuses overlong forms: C0 80 would decode
  // to 0, so the code stays -1 and both bytes are consumed.
  uint32_t min, max = 0x10FFFF;
  if ((c & 0xE0) == 0xC0) {
    need = 2, min = 0x80, c &= 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    need = 3, min = 0x800, c &= 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    need = 4, min = 0x10000, c &= 0x07;
  } else {
    // A stray continuation byte or an impossible lead byte consumes one byte, so a caller's loop
    // moves on.
    return 1;
  }
  if (len < need) return len;
  for (int i = 1; i < need; i++) {
    // Stops before the byte that does not fit, so it can start the next character.
    if ((s[i] & 0xC0) != 0x80) return i;
    // E2 82 AC goes 2, 130, 8364, which is U+20AC.
    c = c << 6 | (s[i] & 0x3F);
  }
  if (c >= min && c <= max && !(c >= 0xD800 && c <= 0xDFFF)) *code = int(c);
  return need;
}
