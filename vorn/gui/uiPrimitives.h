// The 2D primitives the module draws its screens with: rounded boxes (with an
// offset copy as shadow or glow), lines, crescents and textured images. Each
// adds one quad (six vertices, corners p00, p10, p11, p00, p11, p01) to a
// render batch; the shapes are computed per pixel by "roundedBox.sh",
// "crescent.sh" and "uiImage.sh" from the vertex data. Coordinates are screen
// pixels from the top-left corner. Main thread only.
#pragma once

#include "misc/qy_color.h"
#include "renderBatch.h"

struct RoundedBoxVertex {
  float x, y;
  float box[4];     // centre x, centre y, width, height
  D3dColor radii;   // per corner, packed
  D3dColor colour0;
  D3dColor colour1; // of the offset copy
  D3dColor params;  // dx + 127.5, dy + 127.5, s + 127.5, edge, packed
  float t;          // extra extent of the offset copy; < 0 none
};
static_assert(sizeof(RoundedBoxVertex) == 44);

struct CrescentVertex {
  float x, y;
  float shape[4];  // centre x, centre y, a, (a + 0.5) * b * 2
  D3dColor colour;
};
static_assert(sizeof(CrescentVertex) == 28);

struct UiImageVertex {
  float x, y;
  D3dColor colour;
  float u, v;
};
static_assert(sizeof(UiImageVertex) == 20);

// The batch is drawn between start_dist_font_render and end_dist_font_render,
// as the distance-field text in it is: top-left pixel constants and
// premultiplied alpha, which the primitives' shaders write.
extern StdRenderBatchState rounded_box_state, crescent_state;

void init_rounded_box_render();
void init_crescent_render();
void init_ui_image_render();
// Null shader: "uiImage.sh".
void init_ui_image_state(StdRenderBatchState& state, Texture* texture, Shader* shader);

// Each lane clamped to 0..255 and rounded to nearest, halves to even; x to red, w to alpha.
D3dColor pack_ui_colour(__m128 v);

void render_rounded_box(RenderBatch& batch, __m128 rect, __m128 radii, D3dColor c1, float e, float dx, float dy,
                        float s, D3dColor c2, float t);
void render_ui_line(RenderBatch& batch, __m128 ends, float width, D3dColor colour);
void render_crescent(RenderBatch& batch, __m128 rect, float a, float b, D3dColor colour);
void render_ui_image(RenderBatch& batch, StdRenderBatchState& state, __m128 rect, D3dColor colour, __m128 uv);

const char* get_version_text();
