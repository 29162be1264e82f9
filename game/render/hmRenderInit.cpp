// The terrain renderer's resources: created in one go by `init`, every failure
// fatal, and freed by `close`, which leaves every handle null.
#include "appSettings.h"
#include "buildingTiles.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "hmRenderState.h"
#include "misc/qy_fatal.h"
#include "misc/qy_profiler.h"
#include "sky.h"
#include "splash.h"
#include "textures.h"
#include "worldMap.h"

// Static storage: handles without an initializer of their own start null, so the `close` that
// opens the first `init` finds none of them to release.
HmrState hmr;

namespace HeightmapRenderer {
Texture *hmapTex, *prevHmapTex, *curHmapTex, *aperTex, *normTex, *colrTex, *topcTex, *sunMap, *prevSunMap, *curSunMap;
}

using namespace HeightmapRenderer;

namespace {

// END goes into the stream field, the second of each element, and marks the last row of a
// declaration.
enum : uint8_t { FLOAT1 = 1, FLOAT2 = 2, FLOAT3 = 3, SHORT2 = 6, POSITION = 0, TEXCOORD = 3, END = 255 };

const VDeclElem far_land_decl[] = {{0, 0, SHORT2, POSITION, 0}, {0, END, 0, 0, 0}};
// Stream 0 is the shared patch, stream 1 the instance record: the cell at offset 0, and at offset
// 4 the edge flags, read as two shorts with the flags in the first.
const VDeclElem near_land_decl[] = {
    {0, 0, FLOAT2, POSITION, 0}, {0, 1, SHORT2, POSITION, 1}, {4, 1, SHORT2, TEXCOORD, 0}, {0, END, 0, 0, 0}};
const VDeclElem distant_land_decl[] = {{0, 0, FLOAT3, POSITION, 0}, {0, END, 0, 0, 0}};
const VDeclElem horizon_decl[] = {{0, 0, SHORT2, POSITION, 0}, {4, 0, FLOAT1, POSITION, 1}, {0, END, 0, 0, 0}};
// Both fluid layouts take 12 bytes and differ only in the last four: foam and flow speed as two
// shorts here, foam as one float at low quality. `build_fluid_vertices` must fill the tail by the
// same quality setting.
const VDeclElem fluid_decl_high[] = {
    {0, 0, SHORT2, POSITION, 0}, {4, 0, FLOAT1, POSITION, 1}, {8, 0, SHORT2, TEXCOORD, 1}, {0, END, 0, 0, 0}};
const VDeclElem fluid_decl_low[] = {
    {0, 0, SHORT2, POSITION, 0}, {4, 0, FLOAT1, POSITION, 1}, {8, 0, FLOAT1, TEXCOORD, 1}, {0, END, 0, 0, 0}};

// Reads the quality flag at the call, so `init` has to set it before any shader is created.
Shader* shader(const char* high, const char* low, const char* defines = nullptr) {
  return create_shader(hmr.highQuality ? high : low, defines);
}

void create_shaders() {
  HmrShaders& s = hmr.shaders;
  s.land = shader("dr_land.sh", "land.sh");
  // The defines are name and value strings, each ended by a zero, with the literal's own
  // terminator closing the list. The literal is split because "\01" would be read as one octal
  // escape.
  s.landInst = shader("dr_land.sh", "land.sh", "INST\0" "1\0");
  s.water = shader("dr_water.sh", "water.sh");
  s.lava = shader("dr_lava.sh", "lava.sh");
  s.norm = shader("calc_norm.sh", "calc_norm_low.sh");
  s.interp = create_shader("interp_tex.sh", nullptr);
  s.horizon = create_shader("horizon.sh", nullptr);
  s.distantLand = create_shader("distant_land.sh", nullptr);
  // The shaders below stay null at low quality; `drop` skips them on closing.
  if (!hmr.highQuality) return;
  static const char* const quality[APERTURE_VARIANTS] = {"QUALITY\0" "0\0", "QUALITY\0" "1\0", "QUALITY\0" "2\0"};
  for (int i = 0; i < APERTURE_VARIANTS; i++) s.aper[i] = create_shader("calc_aper.sh", quality[i]);
  s.sunShadow = create_shader("calc_sun_shadow_map.sh", nullptr);
  s.sunBlur = create_shader("blur_sun_shadow_map.sh", nullptr);
  s.clearShadow = create_shader("clearShadow.sh", nullptr);
  static const char* const reset[FOAM_VARIANTS] = {"RESET\0" "0\0", "RESET\0" "1\0", "RESET\0" "2\0"};
  for (int i = 0; i < FOAM_VARIANTS; i++) s.foam[i] = create_shader("advect_foam.sh", reset[i]);
}

Texture* target(int size, TexFormat format) { return create_render_target(size, size, format); }
Texture* dynamic(TexFormat format) { return create_dynamic_texture(HMR_TEX_SIZE, HMR_TEX_SIZE, format); }
// The maps the distant land reads far off, a pixel spanning many cells.
Texture* mipmapped(TexFormat format) { return create_mipmapped_dynamic_texture(HMR_TEX_SIZE, HMR_TEX_SIZE, format); }

// At low quality these globals stay null, which is why the draws touch the aperture, foam and lava
// textures only under the quality flag or pass them on as null.
void create_high_quality_textures() {
  if (!hmr.highQuality) return;
  aperTex = target(HMR_TEX_SIZE, TEXFMT_A8R8G8B8);
  hmr.prevAperTex = target(HMR_TEX_SIZE, TEXFMT_A8R8G8B8);
  hmr.curAperTex = target(HMR_TEX_SIZE, TEXFMT_A8R8G8B8);
  sunMap = target(HMR_TEX_SIZE, TEXFMT_G16R16F);
  prevSunMap = target(HMR_TEX_SIZE, TEXFMT_G16R16F);
  curSunMap = target(HMR_TEX_SIZE, TEXFMT_G16R16F);
  hmr.waterVelTex = dynamic(TEXFMT_G16R16F);
  hmr.prevFoamState = target(HMR_TEX_SIZE, TEXFMT_A32B32G32R32F);
  hmr.curFoamState = target(HMR_TEX_SIZE, TEXFMT_A32B32G32R32F);
  Texture* all[] = {aperTex, hmr.prevAperTex, hmr.curAperTex, sunMap, prevSunMap, curSunMap, hmr.waterVelTex,
                    hmr.prevFoamState, hmr.curFoamState};
  for (Texture* t : all)
    if (!t) fatal("can't create land textures");
}

// Optional: a missing file leaves the slot empty.
Texture* load_optional(const char* name) {
  // The error text is dropped: the null result is what callers go by.
  String error;
  return try_load_dds_texture(name, error);
}

void create_textures() {
  normTex = target(HMR_NORMAL_SIZE, TEXFMT_A8R8G8B8);
  hmr.prevNormTex = target(HMR_NORMAL_SIZE, TEXFMT_A8R8G8B8);
  hmr.curNormTex = target(HMR_NORMAL_SIZE, TEXFMT_A8R8G8B8);
  colrTex = mipmapped(TEXFMT_R5G6B5);
  topcTex = mipmapped(TEXFMT_A8R8G8B8);
  hmapTex = mipmapped(TEXFMT_G16R16F);
  prevHmapTex = mipmapped(TEXFMT_G16R16F);
  curHmapTex = target(HMR_TEX_SIZE, TEXFMT_R32F);
  hmr.detailTex = load_optional("detail.dds");
  if (hmr.highQuality) {
    hmr.foamTex = load_optional("foam.dds");
    hmr.lavaTex = load_optional("lava.dds");
  }
  // The detail texture is in this list, so a missing detail.dds is fatal although its loader
  // tolerates it. The foam and lava textures are left out and may stay null.
  Texture* all[] = {normTex, hmr.prevNormTex, hmr.curNormTex, colrTex, topcTex, hmapTex, prevHmapTex, curHmapTex,
                    hmr.detailTex};
  for (Texture* t : all)
    if (!t) fatal("can't create land textures");
}

VBuffer* vbuf(int bytes, int flags, const char* error) {
  VBuffer* b = create_vbuf(bytes, flags);
  if (!b) fatal("%s", error);
  return b;
}

IBuffer* ibuf(int indices, int flags, const char* error) {
  IBuffer* b = create_ibuf(indices, flags);
  if (!b) fatal("%s", error);
  return b;
}

void create_buffers() {
  const char* landVB = "Can't create land VB";
  // 256 x 256 vertices are 65536, exactly as many as a 16-bit index can address; a larger window
  // would need wider indices. Each vertex here is two shorts, its column and row.
  hmr.landGridVB = vbuf(HMR_WINDOW_CELLS * 4, BUF_STATIC, landVB);
  hmr.horizonVB = vbuf(HMR_WINDOW_CELLS * 8, 0, landVB);
  hmr.nearLandVB = vbuf(NEAR_LAND_MAX * 8, 0, landVB);
  hmr.nearPatchVB = vbuf(25 * 8, BUF_STATIC, landVB);
  // 4 x 4 quads of two triangles: 16 * 6 = 96 indices, the 32 triangles that `render` draws per
  // instance.
  hmr.nearPatchIB = ibuf(96, BUF_STATIC, landVB);
  hmr.waterVB = vbuf(HMR_WINDOW_CELLS * 12, 0, "Can't create water VB");
  hmr.lavaVB = vbuf(HMR_WINDOW_CELLS * 12, 0, "Can't create lava VB");
  hmr.farLandIB = ibuf(FAR_LAND_INDICES, 0, "Can't create land IB");
  hmr.horizonIB = ibuf(FLUID_INDICES, 0, "Can't create land IB");
  hmr.waterIB = ibuf(FLUID_INDICES, 0, "Can't create water IB");
  hmr.lavaIB = ibuf(FLUID_INDICES, 0, "Can't create lava IB");
  // Last, so that a nearly full table fails the others in their own order.
  hmr.distantLandVB = vbuf(SKY_BELOW_CORNERS * 12, 0, landVB);
}

void fill_static_buffers() {
  // The patch covers one cell, 0 to 1 in quarter steps, five vertices a row. Row 1, column 2 is
  // vertex 7 at (0.5, 0.25).
  float* patch = lock_vertices<float>(hmr.nearPatchVB);
  for (int v = 0; v < 5; v++)
    for (int u = 0; u < 5; u++) *patch++ = 0.25f * float(u), *patch++ = 0.25f * float(v);
  unlock_vbuf(hmr.nearPatchVB);
  uint16_t* idx = lock_indices(hmr.nearPatchIB);
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 4; col++) {
      uint16_t a = uint16_t(5 * row + col);
      // Two triangles sharing the diagonal from a + 1 to a + 5. Quad row 1, column 2 has a = 7 and
      // gives 7, 12, 8 and 8, 12, 13.
      const uint16_t tri[6] = {a, uint16_t(a + 5), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 5), uint16_t(a + 6)};
      for (uint16_t i : tri) *idx++ = i;
    }
  unlock_ibuf(hmr.nearPatchIB);
  int16_t* grid = lock_vertices<int16_t>(hmr.landGridVB);
  // Vertex 256 * r + c holds (c, r), the numbering `build_far_land` indexes by. The positions are
  // relative to the window, whose corner `render` passes as a shader constant, so the buffer need
  // not change as the camera moves.
  for (int r = 0; r < HMR_WINDOW; r++)
    for (int c = 0; c < HMR_WINDOW; c++) *grid++ = int16_t(c), *grid++ = int16_t(r);
  unlock_vbuf(hmr.landGridVB);
}

// The quads of the 256 x 256 horizon grid outside the central land disc.
void build_horizon_ring() {
  // Built once: the hole is fixed in grid terms, and only the vertices are rewritten to follow the
  // camera.
  uint16_t* idx = lock_indices(hmr.horizonIB);
  hmr.horizonQuads = 0;
  for (int r = 0; r < HMR_WINDOW - 1; r++)
    for (int c = 0; c < HMR_WINDOW - 1; c++) {
      // Twice the distance of the quad's first vertex from the grid's middle at 127.5, doubled to
      // stay in integers.
      int j = 2 * r - 255, k = 2 * c - 255;
      // The hole's radius is about 31 grid steps, or 124 cells at the horizon's 4 cells a step. In
      // row 127, j = -1: column 97 has k = -61, sum 3722, and is skipped; column 96 has k = -63,
      // sum 3970, and is kept.
      if (j * j + k * k <= 3843) continue;
      int a = HMR_WINDOW * r + c;
      // The last quad, r = c = 254, has a = 65278, so a + 257 = 65535 still fits the 16-bit index.
      const int tri[6] = {a, a + 256, a + 1, a + 1, a + 256, a + 257};
      for (int i : tri) *idx++ = uint16_t(i);
      hmr.horizonQuads++;
    }
  unlock_ibuf(hmr.horizonIB);
}

// Nulling the handle after its release is what makes a repeated `close` do nothing, and what lets
// resources that low quality never created pass through.
template <class T, class Release>
void drop(T*& p, Release release) {
  if (p) release(p);
  p = nullptr;
}

// Only raises a flag; no texture is touched here.
void mark_stale() {
  profiler_event("invalidate HMR", 0);
  hmr.texturesStale = true;
}

}  // namespace

namespace HeightmapRenderer {

// The order matters: old resources go first, then the quality is fixed, as shaders, textures and
// the fluid layout are chosen by it. Buffers must exist before they are filled.
void init() {
  close();
  hmr.highQuality = gfx_quality == 1;
  hmr.history = new HeightHistory();
  show_splash("Compiling land shaders", -1);
  hmr.farLandDecl = get_vdecl(far_land_decl);
  hmr.nearLandDecl = get_vdecl(near_land_decl);
  hmr.horizonDecl = get_vdecl(horizon_decl);
  hmr.distantLandDecl = get_vdecl(distant_land_decl);
  hmr.fluidDecl = get_vdecl(hmr.highQuality ? fluid_decl_high : fluid_decl_low);
  create_shaders();
  create_high_quality_textures();
  create_textures();
  create_buffers();
  fill_static_buffers();
  build_horizon_ring();
  hmr.waterQuads = hmr.lavaQuads = 0;
  if (hmr.highQuality) hmr.foamCounter = FOAM_CYCLE;
  hmr.history->reset();
  initMapTex();
  load_building_tiles();
  // New normal maps hold nothing yet, whatever land comes first.
  hmr.lastLand.clear();
  hmr.lastLandChange = hmr.normRegion = EMPTY_CELL_BOX;
  hmr.texturesStale = hmr.firstUpdate = true;
}

void close() {
  free_building_tiles();
  closeMapTex();
  // Handles are released by these lists alone: a new texture, shader or buffer has to be entered
  // here too, or it outlives `close` and leaks at the next `init`.
  Texture** textures[] = {&hmapTex, &prevHmapTex, &curHmapTex, &aperTex, &normTex, &colrTex, &topcTex, &sunMap,
                          &prevSunMap, &curSunMap, &hmr.prevNormTex, &hmr.curNormTex, &hmr.prevAperTex,
                          &hmr.curAperTex, &hmr.waterVelTex, &hmr.prevFoamState, &hmr.curFoamState, &hmr.detailTex,
                          &hmr.foamTex, &hmr.lavaTex};
  for (Texture** t : textures) drop(*t, release_texture);
  HmrShaders& s = hmr.shaders;
  // The aperture and foam variants are spelled out one by one, so raising either variant count
  // means extending this list.
  Shader** shaders[] = {&s.land,    &s.landInst,    &s.water,   &s.lava,    &s.norm,    &s.interp,
                        &s.horizon, &s.distantLand, &s.aper[0], &s.aper[1], &s.aper[2], &s.sunShadow,
                        &s.sunBlur, &s.clearShadow, &s.foam[0], &s.foam[1], &s.foam[2]};
  for (Shader** sh : shaders) drop(*sh, destroy_shader);
  VBuffer** vbufs[] = {&hmr.landGridVB, &hmr.nearPatchVB, &hmr.nearLandVB, &hmr.horizonVB, &hmr.waterVB, &hmr.lavaVB,
                        &hmr.distantLandVB};
  for (VBuffer** b : vbufs) drop(*b, release_vbuf);
  IBuffer** ibufs[] = {&hmr.nearPatchIB, &hmr.farLandIB, &hmr.horizonIB, &hmr.waterIB, &hmr.lavaIB};
  for (IBuffer** b : ibufs) drop(*b, release_ibuf);
  // `init` allocates the history with new and this is its only owner; the null tells `reset` that
  // there is none.
  delete hmr.history;
  hmr.history = nullptr;
}

void invalidate() { mark_stale(); }

// Goes further than `invalidate`: blending restarts from surfaces without fluid instead of those
// of the world shown before. Works without a history too, when the renderer is closed.
void reset() {
  if (hmr.history) hmr.history->reset();
  hmr.foamCounter = FOAM_CYCLE;
  hmr.firstUpdate = true;
  mark_stale();
}

}  // namespace HeightmapRenderer

// Offset and size 0 lock the whole buffer. The caller writes through the pointer and has to unlock
// the buffer before drawing from it.
void* lock_whole_vbuf(VBuffer* b) {
  void* p = lock_vbuf(b, 0, 0);
  ASSERT(p);
  return p;
}

uint16_t* lock_indices(IBuffer* b) {
  void* p = lock_ibuf(b, 0, 0);
  ASSERT(p);
  return static_cast<uint16_t*>(p);
}

void set_hmr_debug_point(__m128 p) { hmr.debugPoint = p; }
