// Distance-field text and icons. A DistFont is a font whose glyphs are distance
// fields in one atlas page, read from a plain-text descriptor; a DistIcons is a
// set of named icons in one distance-field atlas. Both lay their quads out on
// the CPU straight into a RenderBatch element, with per-vertex colours and a
// packed word of shape parameters from which the shaders draw a main layer and
// a shifted second layer (the game's drop shadow). Coordinates are back-buffer
// pixels from the top-left corner, y down. Main thread only.
#pragma once

#include "cont/qy_dynArray.h"
#include "misc/qy_color.h"
#include "renderBatch.h"

struct Shader;
struct Texture;

// x0, y0, x1, y1 for boxes; pen x, pen y, advance, 0 for text positions.
struct DistRect {
  float x0, y0, x1, y1;
};

struct DistGlyph {
  float u, v;  // normalised top-left in the atlas
  float width, height, xoffset, yoffset, xadvance;  // font units (atlas pixels)
};

struct DistGlyphRun {
  int first, end;  // codes first .. end - 1
  int base;        // index in glyphs of the code first
};

struct DistKerning {
  int second;
  float amount;
};

struct DistKernFirst {
  int first;
  int index;  // of its first pair in kernings
  int count;
};

class DistFont {
 public:
  int size = 0;    // design size; text at size s is scaled by s / size
  int spread = 0;  // distance-field spread in atlas pixels
  int lineHeight = 0;
  float invScaleW = 0, invScaleH = 0;
  Texture* page = nullptr;
  DistFontBatchState* state = nullptr;  // owned
  DynArray<DistGlyph> glyphs;
  DynArray<DistGlyphRun> runs;
  DynArray<DistKerning> kernings;
  DynArray<DistKernFirst> kernFirsts;

  DistFont() = default;
  ~DistFont();
  DistFont(const DistFont&) = delete;
  DistFont& operator=(const DistFont&) = delete;

  void clear();
  bool load(const char* path);
  DistRect calcTextBox(const char* text, int len, int* numGlyphs) const;
  DistRect getTextPos(int index, const DistRect& rect, int align, float size, const char* text, int len) const;
  void renderText(RenderBatch& batch, const DistRect& rect, int align, D3dColor color, float size, const char* text,
                  int len, float p1, float p2, float p3, float p4, D3dColor color2,
                  BaseRenderBatchState* state) const;
  const DistGlyph* getGlyph(int code) const;
  float getKerning(int first, int second) const;

  // The glyph of code (or of U+FFFD) and its kerning after prev, which
  // becomes the code drawn; null when neither has a glyph.
  const DistGlyph* glyphStep(int code, int& prev, float& kern) const;
};

struct DistIcon {
  char* name;  // owned heap copy
  float u, v;  // normalised top-left
  float width, height, xoffset, yoffset;  // atlas pixels
  float orgW, orgH;  // design size, for callers' scaling
};

class DistIcons {
 public:
  int spread = 0;
  float invScaleW = 0, invScaleH = 0;
  Texture* atlas = nullptr;
  DistFontBatchState* state = nullptr;  // owned
  DynArray<DistIcon> icons;

  DistIcons() = default;
  ~DistIcons();
  DistIcons(const DistIcons&) = delete;
  DistIcons& operator=(const DistIcons&) = delete;

  void clear();
  bool load(const char* path);
  int getIconId(const char* name) const;
  float getOrgW(int icon) const;
  float getOrgH(int icon) const;
  // pos: x, y and the rotation's cosine and sine.
  void renderIcon(RenderBatch& batch, const float pos[4], float size, int icon, float p1, float p2, float p3,
                  float p4, D3dColor c1, D3dColor c2, D3dColor c3, D3dColor c4, D3dColor c5,
                  BaseRenderBatchState* state) const;
};

struct DistTextVertex {
  float x, y;
  D3dColor color, color2;
  float u, v;
  D3dColor params;
};
static_assert(sizeof(DistTextVertex) == 28);

struct DistIconVertex {
  float x, y;
  D3dColor c1, params;
  float u, v;
  D3dColor c2, c3, c4, c5;
};
static_assert(sizeof(DistIconVertex) == 40);

extern Shader* dist_font_shader;
extern IDirect3DVertexDeclaration9* dist_font_vdecl;
extern Shader* dist_icon_shader;
extern IDirect3DVertexDeclaration9* dist_icon_vdecl;
extern DistFont default_font;
extern DistIcons ui_icons;

void init_dist_fonts();
void init_dist_icons();
void close_dist_fonts();
void start_dist_font_render();
void end_dist_font_render();
// Bytes consumed; code -1 for a malformed or overlong sequence.
int decode_utf8_char(const char* p, int len, int* code);
// The shape word: alpha and blue the thresholds of the main and second layer,
// red and green the second layer's texture shift around 0.5.
D3dColor pack_dist_params(float red, float green, float p1, float p4, float scaledSpread);
