// The terrain renderer's module state shared by its set-up, texture pipeline,
// mesh building and draws; the tests read it too.
#pragma once

#include "cont/qy_dynArray.h"
#include "d3d9.h"
#include "hmRender.h"
#include "hmRenderFlow.h"
#include "hmRenderMesh.h"

struct Shader;
struct VBuffer;
struct IBuffer;
class MultiTask;

constexpr int HMR_TEX_SIZE = 512;
constexpr int HMR_NORMAL_SIZE = 2048;
constexpr int FAR_LAND_INDICES = 365574;
constexpr int FLUID_INDICES = 390150;
constexpr int FOAM_CYCLE = 40;
constexpr int FOAM_HALF_CYCLE = 20;
constexpr int APERTURE_VARIANTS = 3;
constexpr int FOAM_VARIANTS = 3;

struct HmrShaders {
  Shader *land, *landInst, *water, *lava, *norm, *interp, *horizon, *distantLand;
  Shader *aper[APERTURE_VARIANTS], *sunShadow, *sunBlur, *clearShadow, *foam[FOAM_VARIANTS];  // high quality
};

// Land cells from x0, z0 to x1, z1 inclusive; empty when x1 < x0.
struct CellBox {
  int x0, z0, x1, z1;
  bool empty() const { return x1 < x0; }
};
constexpr CellBox EMPTY_CELL_BOX = {0, 0, -1, -1};

struct HmrState {
  bool highQuality = false;
  HmrShaders shaders{};
  Texture *prevNormTex = nullptr, *curNormTex = nullptr, *prevAperTex = nullptr, *curAperTex = nullptr;
  Texture *waterVelTex = nullptr, *prevFoamState = nullptr, *curFoamState = nullptr;
  Texture *detailTex = nullptr, *foamTex = nullptr, *lavaTex = nullptr;
  IDirect3DVertexDeclaration9 *farLandDecl = nullptr, *nearLandDecl = nullptr, *horizonDecl = nullptr,
                              *fluidDecl = nullptr, *distantLandDecl = nullptr;
  VBuffer *landGridVB = nullptr, *nearPatchVB = nullptr, *nearLandVB = nullptr, *horizonVB = nullptr;
  VBuffer *waterVB = nullptr, *lavaVB = nullptr, *distantLandVB = nullptr;
  IBuffer *nearPatchIB = nullptr, *farLandIB = nullptr, *horizonIB = nullptr, *waterIB = nullptr, *lavaIB = nullptr;
  HeightHistory* history = nullptr;
  int nearLandCount = 0, farLandQuads = 0, horizonQuads = 0, waterQuads = 0, lavaQuads = 0;
  int foamCounter = FOAM_CYCLE;
  bool texturesStale = false;
  // The next update is a world's first: no older one exists to blend from.
  bool firstUpdate = true;
  // The land of the last upload, the cells it changed, and the cells whose
  // normals the pair and normTex must draw again for the newest upload.
  DynArray<float> lastLand;
  CellBox lastLandChange = EMPTY_CELL_BOX, normRegion = EMPTY_CELL_BOX;
  ViewWedge viewWedge{};
  int cx = 0, cz = 0;  // the camera cell of the last prepare
  __m128 debugPoint = _mm_setzero_ps();
};

extern HmrState hmr;

// The foam pass's variant and pixel constants 0 and 1 for one update.
struct FoamPass {
  int reset;  // 0 advect, 1 reseed at the cycle's start, 2 reseed halfway
  float c0[4], c1[4];
};

// The sun-shadow pass: either a constant fill or the march's pixel constant 0.
struct SunMapPass {
  bool fill;
  float c0[4];  // fill: the pair in x, y; else (hx / 512, hz / 512, U, L)
};

namespace HeightmapRenderer {

// Stage 1: the upload families. Each locks its texture and returns the task
// to wait for, or null when the lock failed (the texture keeps its content).
MultiTask* updateHmapTex(const float* land, const HeightmapData::Water* water);
// The same heights into prevHmapTex, without the swap.
MultiTask* updatePrevHmapTex(const float* land, const HeightmapData::Water* water);
MultiTask* updateColrTex(const HeightmapData::Surface* surface);
MultiTask* updateWaterVelTex(const HeightmapData::Water* water);
// Stage 2 and 3 passes.
void updateSunMap();
void updateWaterFoamTex();
// Over the cells of `region` only when one is given.
void interpTex(Texture* dest, Texture* from, float f, Texture* to, int size, const CellBox* region = nullptr);

}  // namespace HeightmapRenderer

// Advances the counter and says what the next foam pass draws; a reseed takes
// three draws of render_rnd_seed.
FoamPass next_foam_pass(int& counter, int cx, int cz);
// The blend weight of the water shader: 1 halfway through the foam cycle.
float foam_weight(int counter, float f);
SunMapPass sun_map_pass(__m128 sunDir, float sunCos, float minTan);
// Settings outside 0..2 use the nearest variant.
int aperture_variant(int landShadowQuality);
// The stage-2 and stage-3 passes of an update, after the uploads.
void update_derived_maps(const float* land);
// A world's first update: the older half of every pair of derived maps gets
// the newest maps and the foam state starts from zero, so that no frame blends
// in another world's maps or the targets' undefined first contents.
void clear_foam_states();
void copy_newest_maps_to_older();
// The cells whose normals differ between the land of the last upload and
// `land` (their box, grown by the normal pass's reach and across a wrapped
// edge to the whole width), or the whole map when there was none.
CellBox changed_normal_cells(const DynArray<float>& last, const float* land);
void interpolate_maps(float f);
// Per-frame geometry into the dynamic buffers.
void build_frame_geometry(const MeshInput& in);

// Constant registers and wrapped samplers of the terrain's passes and draws.
void hmr_vs_vec(int reg, float x, float y, float z, float w);
void hmr_ps_vec(int reg, float x, float y, float z, float w);
void hmr_bind_wrapped(int stage, Texture* t);

// Whole-buffer locks; a failed lock is a fatal assertion.
void* lock_whole_vbuf(VBuffer* b);
template <class T>
T* lock_vertices(VBuffer* b) {
  return static_cast<T*>(lock_whole_vbuf(b));
}
uint16_t* lock_indices(IBuffer* b);

constexpr float SUN_ALL_LIT[2] = {-65000, -64000};
constexpr float SUN_ALL_SHADOWED[2] = {64000, 65000};
