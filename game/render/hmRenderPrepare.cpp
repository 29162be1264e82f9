// The terrain renderer's frame preparation: the view wedge, the upload of a
// new state (stage 1) with its derived maps, the per-frame blend of the maps,
// and the frame's geometry in the dynamic buffers.
#include "appSettings.h"
#include "d3d_tables.h"
#include "gen/gameobjWorldState.h"
#include "hmRenderState.h"
#include "misc/qy_fatal.h"
#include "misc/qy_profiler.h"
#include "misc/qy_rounding.h"
#include "mtask/multiTask.h"
#include "sceneView.h"
#include "worldMap.h"

using namespace HeightmapRenderer;

namespace {

// Turns two world states and a camera into what the terrain draws need, leaving the results in the
// shared `hmr` state. `prepare` unwraps the states' terrain blocks and `prepareBlocks` does the
// work: camera cell and wedge first, then textures if they are marked stale, then the map blend
// and the buffers. Uploads must finish before the derived maps are drawn, because those passes
// sample the uploaded heights.
constexpr float STEPS_PER_SECOND = 20.0f;

// Stage 1: the task tree of the uploads and the fluid history; the main thread
// runs tasks itself (the unlocks are pinned to it) until all have finished.
void load_textures(const EarthseaData* newer, int cx, int cz) {
  ProfilerBlock block("load HMR textures", 0);
  hmr.texturesStale = false;
  DummyTask root("load HMR textures");
  HeightHistory* history = hmr.history;
  float tau = hmr.highQuality ? FLUID_DEPTH_MIN_HIGH : FLUID_DEPTH_MIN_LOW;
  // The lambda copies pointers, not terrain data, so `newer` must stay alive until the wait loop
  // below ends.
  root.addSub(new FuncTask("updateFlowHt", [=](FuncTask*) {
    ProfilerBlock flowBlock("HeightmapRenderer::updateFlowHt", 0);
    updateFlowHt(*history, newer->hmap, newer->water, cx, cz, tau);
    return MultiTask::KILL;
  }));
  root.addSub(updateHmapTex(newer->hmap, newer->water));
  // With the same heights in both halves of the pair, the first blend gives the new world's land
  // at any fraction.
  if (hmr.firstUpdate) root.addSub(updatePrevHmapTex(newer->hmap, newer->water));
  root.addSub(updateColrTex(newer->surface));
  if (hmr.highQuality) root.addSub(updateWaterVelTex(newer->water));
  root.addSub(updateMapWaterTex(newer->water));
  root.schedule();
  while (!root.isFinished()) MultiTask::processTasks(false, 0);
}

}  // namespace

void build_frame_geometry(const MeshInput& in) {
  HeightHistory& h = *hmr.history;
  {
    ProfilerBlock block("curf", 0);
    // Must run first: the fluid vertices and quads below both read `curf`.
    updateCurf(h, in.cx, in.cz, in.f);
  }
  {
    ProfilerBlock block("near land VB", 0);
    hmr.nearLandCount = build_near_land(in, lock_vertices<NearLandInstance>(hmr.nearLandVB));
    unlock_vbuf(hmr.nearLandVB);
  }
  {
    ProfilerBlock block("far land IB", 0);
    hmr.farLandQuads = build_far_land(in, lock_indices(hmr.farLandIB));
    unlock_ibuf(hmr.farLandIB);
  }
  if (hmr.highQuality) {
    ProfilerBlock block("horizon VB", 0);
    build_horizon(in, lock_vertices<HorizonVertex>(hmr.horizonVB));
    unlock_vbuf(hmr.horizonVB);
  }
  {
    ProfilerBlock block("water VB", 0);
    // One pass writes both fluids, so both buffers are locked together.
    build_fluid_vertices(in, h.curf.data, hmr.highQuality, lock_vertices<FluidVertex>(hmr.waterVB),
                         lock_vertices<FluidVertex>(hmr.lavaVB));
    unlock_vbuf(hmr.waterVB);
    unlock_vbuf(hmr.lavaVB);
  }
  ProfilerBlock block("water IB", 0);
  build_fluid_quads(in, h.curf.data, lock_indices(hmr.waterIB), &hmr.waterQuads, lock_indices(hmr.lavaIB), &hmr.lavaQuads);
  unlock_ibuf(hmr.waterIB);
  unlock_ibuf(hmr.lavaIB);
}

namespace HeightmapRenderer {

void prepare(GameObjWorldState* older, GameObjWorldState* newer, float t, const Matrix44& projection) {
  const EarthseaData* oldES = older ? older->earthsea.data : nullptr;
  const EarthseaData* curES = newer ? newer->earthsea.data : nullptr;
  ASSERT(oldES);
  ASSERT(curES);
  prepareBlocks(oldES, curES, t, projection);
}

void prepareBlocks(const EarthseaData* older, const EarthseaData* newer, float t, const Matrix44& projection) {
  ProfilerBlock block("HeightmapRenderer::prepare", 0);
  // The blend fraction between the two states: t = 0.025 gives 0.5, halfway. It is not clamped
  // here.
  float f = STEPS_PER_SECOND * t;
  hmr.cx = int_round(getx(cur_view_itm[3]));
  hmr.cz = int_round(getz(cur_view_itm[3]));
  hmr.viewWedge = compute_view_wedge(cur_view_itm, projection);
  if (hmr.texturesStale) {
    load_textures(newer, hmr.cx, hmr.cz);
    // Has to precede the derived maps, whose foam pass reads the previous foam state.
    if (hmr.firstUpdate) clear_foam_states();
    update_derived_maps(newer->hmap);
    // Only now do the newest maps hold this world's content to copy.
    if (hmr.firstUpdate) copy_newest_maps_to_older();
    // Cleared last, since the upload and both steps above test it.
    hmr.firstUpdate = false;
    markMapTexStale();
  }
  // Runs even without an upload, as the fraction moves on between frames.
  interpolate_maps(f);
  build_frame_geometry(MeshInput{older, newer, hmr.cx, hmr.cz, f, hmr.viewWedge});
}

float landReach() { return gfx_quality == 1 ? LAND_REACH_HIGH : LAND_REACH_LOW; }

// 475 cells at the high reach, 119.7 at the low one, so it starts just inside the land's edge.
float distantLandFrom() { return 0.95f * landReach(); }

}  // namespace HeightmapRenderer
