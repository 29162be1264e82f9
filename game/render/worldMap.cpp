// The world map's resources and its redraw: the ground colours, one instanced
// quad per building cell through the shared writer, the fluid layer blended
// over them and the terrain's light multiplied in.
#include "worldMap.h"

#include <cstring>
#include <initializer_list>

#include "appSettings.h"
#include "buildingTables.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "dynVB.h"
#include "hmRenderMesh.h"
#include "hmRenderState.h"
#include "misc/qy_fatal.h"
#include "misc/qy_profiler.h"

namespace HeightmapRenderer {
// The finished picture, and the render target of every pass in updateMapTex. refreshMapTex also
// reads null here as "not initialised".
Texture* mapTex = nullptr;
Texture* mapWaterTex = nullptr;
}  // namespace HeightmapRenderer

using namespace HeightmapRenderer;

namespace {

constexpr int MAP_SIZE = 1024;

enum : uint8_t { SHORT2 = 6, COLOUR = 5, POSITION = 0, COLOR = 2, END = 255 };

// Stream 0 is the quad's corner as two shorts, stream 1 a MapBuildingInstance: x and z at byte 0,
// the colour at byte 4. The offsets have to follow that struct.
const VDeclElem map_decl_elems[] = {
    {0, 0, SHORT2, POSITION, 10}, {0, 1, SHORT2, POSITION, 0}, {4, 1, COLOUR, COLOR, 0}, {0, END, 0, 0, 0}};

struct MapResources {
  IDirect3DVertexDeclaration9* decl = nullptr;
  VBuffer* quadVB = nullptr;
  IBuffer* quadIB = nullptr;
  Shader *surf = nullptr, *water = nullptr, *light = nullptr, *building = nullptr;
  // True from the start, so the first refreshMapTex after initMapTex draws without being asked.
  bool stale = true;
};
MapResources map;

// Both triangles, 0-1-2 and 1-3-2, share the edge 1-2 and wind the same way, so culling treats
// them alike.
void fill_quad() {
  int16_t* v = lock_vertices<int16_t>(map.quadVB);
  const int16_t corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  for (int16_t c : corners) *v++ = c;
  unlock_vbuf(map.quadVB);
  uint16_t* i = lock_indices(map.quadIB);
  const uint16_t tris[6] = {0, 1, 2, 1, 3, 2};
  for (uint16_t t : tris) *i++ = t;
  unlock_ibuf(map.quadIB);
}

// Goes first: it binds mapTex for all the passes and, with blending off, overwrites the previous
// picture instead of mixing with it.
void draw_ground() {
  set_render_target(mapTex, 0, false);
  set_blend_none();
  set_shader(map.surf);
  hmr_bind_wrapped(0, colrTex);
  hmr_bind_wrapped(1, topcTex);
  hmr_bind_wrapped(2, hmr.detailTex);
  hmr_vs_vec(17, 0.5f, -0.5f, 0.5f + 1.0f / MAP_SIZE, 0.5f + 1.0f / MAP_SIZE);
  hmr_vs_vec(16, 1, 1, 0, 0);
  draw_postfx();
}

void draw_buildings(const HeightmapData::Surface* surface) {
  ProfilerBlock block("map buildings", 0);
  set_shader(map.building);
  set_vdecl(map.decl);
  set_vbuf(0, map.quadVB, 0, 4);
  set_ibuf(map.quadIB);
  DynVBWriter& w = common_vb_writer;
  // The draw size packs 4 vertices in the high half and 2 triangles in the low half, as
  // InstRender::render does for meshes.
  w.start(dyn_vb_draw_instanced, 4 << 16 | 2, 1, int(sizeof(MapBuildingInstance)));
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      uint32_t cell = surface[(z << HMAP_SIZE_SHIFT) | x].cell();
      if (!(cell & BUILDING_TILE_MASK)) continue;
      MapBuildingInstance rec{int16_t(x), int16_t(z), map_building_colour(cell)};
      memcpy(w.reserve(sizeof rec), &rec, sizeof rec);
      w.commit(sizeof rec, 1);
    }
  // Draws the records still waiting in the writer; this has to come before instancing is turned
  // off, which the full-screen passes that follow need.
  w.flush(true);
  set_instancing(0);
}

// Draws one full-screen layer onto the target left by draw_ground; `blend` decides how it combines
// with what is already there.
void overlay(Shader* s, Texture* t, void (*blend)()) {
  set_shader(s);
  set_texture(0, t);
  blend();
  draw_postfx();
}

}  // namespace

uint32_t map_building_colour(uint32_t cell) {
  int n = building_textures.size();
  if (n == 0) return 0;
  // Bits 10-16 hold the texture index, 0 to 127. A cell of 0x0C00 gives 3; with only two textures
  // loaded that falls back to texture 0.
  int t = int(cell >> 10 & 127);
  return building_textures[t < n ? t : 0].averageColour.u;
}

namespace HeightmapRenderer {

void initMapTex() {
  map.decl = get_vdecl(map_decl_elems);
  mapTex = create_render_target(MAP_SIZE, MAP_SIZE, TEXFMT_A8R8G8B8);
  if (!mapTex) fatal("can't create world map texture");
  mapWaterTex = create_dynamic_texture(HMR_TEX_SIZE, HMR_TEX_SIZE, TEXFMT_G16R16F);
  if (!mapWaterTex) fatal("can't create world map water texture");
  map.quadVB = create_vbuf(4 * 4, BUF_STATIC);
  map.quadIB = create_ibuf(6, BUF_STATIC);
  if (!map.quadVB || !map.quadIB) fatal("can't create map quad VB");
  fill_quad();
  map.surf = create_shader("map_surf.sh", nullptr);
  map.water = create_shader("map_water.sh", nullptr);
  // The same flag picks the light texture in updateMapTex, so it must be settled before this call
  // and keep its value while the shader lives.
  map.light = create_shader(hmr.highQuality ? "map_light.sh" : "map_light_low.sh", nullptr);
  map.building = create_shader("map_building.sh", nullptr);
}

// Each handle is tested and then nulled, so a second call does nothing. The reset also sets the
// map stale again, ready for a later initMapTex.
void closeMapTex() {
  for (Shader** s : {&map.surf, &map.water, &map.light, &map.building})
    if (*s) destroy_shader(*s), *s = nullptr;
  if (map.quadIB) release_ibuf(map.quadIB);
  if (map.quadVB) release_vbuf(map.quadVB);
  if (mapWaterTex) release_texture(mapWaterTex);
  if (mapTex) release_texture(mapTex);
  map = MapResources();
  mapTex = mapWaterTex = nullptr;
}

void updateMapTex(const HeightmapData::Surface* surface) {
  ProfilerBlock block("HeightmapRenderer::updateMapTex", 0);
  draw_ground();
  draw_buildings(surface);
  // Water comes after the buildings and before the light, so the multiply shades ground, buildings
  // and fluid alike.
  overlay(map.water, mapWaterTex, set_blend_alpha);
  overlay(map.light, hmr.highQuality ? hmr.curAperTex : hmr.curNormTex, set_blend_multiply);
  set_blend_none();
}

void markMapTexStale() { map.stale = true; }

bool refreshMapTex(const HeightmapData::Surface* surface) {
  // Without a texture the stale mark is kept, so the redraw still happens once there is one.
  if (!map.stale || !mapTex) return false;
  map.stale = false;
  updateMapTex(surface);
  return true;
}

}  // namespace HeightmapRenderer
