/*
 * Prepares the bitmap font and sets up the device for drawing with it. init_font reads the image,
 * picks the scale, measures the glyphs and creates the texture, shader and batch state, and has to
 * run before any text is drawn. Immediate drawing is bracketed by start_draw_text or
 * start_draw_image and the matching end call, which use the common vertex buffer writer;
 * FontBatchState sets and restores the same device states around batched text.
 */
#include "fontDraw.h"

#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "dynVB.h"
#include "imageFiles.h"
#include "misc/qy_fatal.h"

Texture* font_texture;
int font_cell_ht = 8;
int font_scale = 1;
int font_line_spacing;
int font_char_spacing;
FontGlyph font_glyphs[256];
FontBatchState font_batch_state(nullptr, nullptr, int(sizeof(font_vertex)), nullptr);

namespace {

int font_width = 1, font_height = 1;
IDirect3DVertexDeclaration9* font_vdecl;
Shader* font_shader;
DynArray<FontState> font_states;

// Position and texel coordinates are pairs of 16-bit integers with the colour between them, 12
// bytes per vertex.
const VDeclElem font_vertex_elems[] = {
    {0, 0, 6, 0, 0}, {4, 0, 5, 2, 0}, {8, 0, 6, 3, 0}, {0, 255, 0, 0, 0}};

bool column_has_alpha(const uint32_t* pixels, int width, int x, int y0, int y1) {
  for (int y = y0; y < y1; y++)
    if (pixels[y * width + x] >> 24) return true;
  return false;
}

// Code 0 sits in the top row of the grid, but the rows are stored bottom-up, hence 15 - c / 16. In
// a 128 x 128 image code 65 is column 1, row 4, so its cell starts at x 8, y 88.
FontGlyph measure_glyph(const uint32_t* pixels, int width, int cw, int ch, int c) {
  int X = cw * (c % 16), y0 = ch * (15 - c / 16), y1 = y0 + ch;
  int first = X, last = X + cw - 1;
  while (first <= last && !column_has_alpha(pixels, width, first, y0, y1)) first++;
  // A blank cell, such as a space, still needs a width to advance by: 5 texels for a cell of 8.
  if (first > last) return {X, y0, X + cw / 2 + 1, y1};
  while (!column_has_alpha(pixels, width, last, y0, y1)) last--;
  return {first, y0, last + 1, y1};
}

void upload_font(const DynArray<uint32_t>& pixels, int width, int height) {
  font_texture = create_texture(width, height, TEXFMT_A8R8G8B8, 1);
  if (!font_texture) fatal("can't create font texture");
  int pitch = 0;
  auto* ptr = static_cast<uint8_t*>(lock_texture(font_texture, pitch, 0));
  ASSERT(ptr);
  // Copied row by row because the texture's pitch may be larger than width * 4.
  for (int y = 0; y < height; y++) memcpy(ptr + size_t(y) * size_t(pitch), pixels.data + y * width, size_t(width) * 4);
  unlock_texture(font_texture, 0);
}

}  // namespace

void measure_font_glyphs(const uint32_t* pixels, int width, int height, FontGlyph* glyphs) {
  int cw = width / 16, ch = height / 16;
  for (int c = 0; c < 256; c++) glyphs[c] = measure_glyph(pixels, width, cw, ch, c);
}

void update_font_scale() {
  // At 1080 rows and a cell of 8 this is 1080 / 240 = 4, giving lines of 32 pixels. Short screens
  // would round down to 0, so 1 is the minimum.
  int s = d3d_ht / (font_cell_ht * 30);
  font_scale = s > 1 ? s : 1;
  debug("font scale: %d", font_scale);
}

void init_font() {
  int width = 0, height = 0;
  DynArray<uint32_t> pixels;
  if (!load_tga("font.tga", width, height, pixels)) fatal("can't load font.tga");
  if (width % 16 || height % 16)
    fatal("expected 16x16 font grid in font.tga, got %dx%d image", width, height);
  // Has to be set before update_font_scale, which divides by it.
  font_cell_ht = height / 16;
  font_width = width, font_height = height;
  update_font_scale();
  measure_font_glyphs(pixels.data, width, height, font_glyphs);
  upload_font(pixels, width, height);
  font_vdecl = get_vdecl(font_vertex_elems);
  font_shader = create_shader("font.sh", nullptr);
  font_batch_state = FontBatchState(font_shader, font_vdecl, int(sizeof(font_vertex)), font_texture);
}

void close_font() {
  destroy_shader(font_shader);
  release_texture(font_texture);
  font_shader = nullptr;
  font_texture = nullptr;
  font_batch_state.reset();
}

void set_2d_states(int texWidth, int texHeight) {
  // Filtering is off so that whole-number scaling keeps the texels sharp.
  set_texture_filter(0, false);
  const float toClip[4] = {2.0f / float(d3d_wd), 2.0f / float(d3d_ht), -1 - 0.5f / float(d3d_wd),
                           -1 + 0.5f / float(d3d_ht)};
  // Vertices carry whole texels; this scales them to 0..1 and so must match the bound texture's
  // size.
  const float texel[4] = {1.0f / float(texWidth), 1.0f / float(texHeight), 0, 0};
  set_vs_consts(16, toClip, 1);
  set_vs_consts(17, texel, 1);
  set_cull_mode(0);
  set_zenable(false);
  set_zwrite(false);
  set_blend_alpha();
  set_atest(1);
}

void restore_3d_states() {
  set_cull_mode(1);
  set_zenable(true);
  set_zwrite(true);
  set_blend_none();
  set_atest(0);
  set_texture_filter(0, true);
}

// The writer stays locked from here to the end call, so nothing else may start it in between.
void start_draw_image(Texture* t, int width, int height) {
  set_vdecl(font_vdecl);
  set_shader(font_shader);
  set_texture(0, t);
  set_2d_states(width, height);
  common_vb_writer.start(dyn_vb_draw_prim, D3DPT_TRIANGLELIST, 0, int(sizeof(font_vertex)));
}

void start_draw_text() { start_draw_image(font_texture, font_width, font_height); }

void end_draw_text() {
  // This draws the last buffer, so it must come before the 2D states are undone.
  common_vb_writer.flush(true);
  restore_3d_states();
}

void end_draw_image() { end_draw_text(); }

void FontBatchState::begin(const BaseRenderBatchState* prev) {
  StdRenderBatchState::begin(prev);
  set_2d_states(font_width, font_height);
}

void FontBatchState::end() {
  BaseRenderBatchState::end();
  restore_3d_states();
}

StdRenderBatchState* get_font_batch_state() { return &font_batch_state; }

// Pushing changes nothing by itself. The scale is saved too, so a pop also undoes an
// update_font_scale made since the push.
void push_font_state() { font_states.push(get_font_state()); }

void pop_font_state() {
  int num = font_states.size();
  ASSERT(num>0);
  set_font_state(font_states.back());
  font_states.resize(num - 1);
}

FontState get_font_state() { return {font_line_spacing, font_char_spacing, font_scale}; }

void set_font_state(FontState s) {
  font_line_spacing = s.lineSpacing;
  font_char_spacing = s.charSpacing;
  font_scale = s.scale;
}
