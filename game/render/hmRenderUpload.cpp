// Stage 1 of an update: the newest state's layers go into the upload textures
// on the workers while the fluid history is refreshed. Each family locks its
// texture on the main thread, fills it on any thread and unlocks it on the
// main thread again.
#include <utility>

#include "d3d_tables.h"
#include "hmRenderState.h"
#include "hmRenderTexels.h"
#include "misc/qy_profiler.h"
#include "worldMap.h"
#include "mtask/multiTask.h"

namespace {

using Fill = void (*)(uint8_t* bits, ptrdiff_t pitch, const void* layer);

struct UploadNames {
  const char* fill;
  const char* unlock;
};

MultiTask::Result done(FuncTask*) { return MultiTask::KILL; }

// The lock / fill / unlock family shared by every upload texture.
MultiTask* upload_texture(Texture* t, UploadNames names, std::function<void(uint8_t*, ptrdiff_t)> fill) {
  int pitch = 0;
  uint8_t* bits = static_cast<uint8_t*>(lock_texture(t, pitch, 0));
  if (!bits) return nullptr;
  auto* filler = new FuncTask(names.fill, [=](FuncTask*) {
    ProfilerBlock block(names.fill, 0);
    fill(bits, pitch);
    return MultiTask::KILL;
  });
  auto* unlock = new FuncTask(names.unlock, [t](FuncTask*) {
    unlock_texture(t, 0);
    return MultiTask::KILL;
  }, main_thread_id);
  unlock->addSub(filler);
  return unlock;
}

}  // namespace

namespace HeightmapRenderer {

MultiTask* updateHmapTex(const float* land, const HeightmapData::Water* water) {
  ProfilerBlock block("HeightmapRenderer::updateHmapTex", 0);
  std::swap(hmapTex, prevHmapTex);
  return upload_texture(hmapTex, {"load hmapTex", "unlock hmapTex"},
                        [=](uint8_t* bits, ptrdiff_t pitch) { fill_hmap_texels(bits, pitch, land, water); });
}

MultiTask* updatePrevHmapTex(const float* land, const HeightmapData::Water* water) {
  return upload_texture(prevHmapTex, {"load prevHmapTex", "unlock prevHmapTex"},
                        [=](uint8_t* bits, ptrdiff_t pitch) { fill_hmap_texels(bits, pitch, land, water); });
}

MultiTask* updateColrTex(const HeightmapData::Surface* surface) {
  ProfilerBlock block("HeightmapRenderer::updateColrTex", 0);
  auto* both = new FuncTask("load surface textures", done);
  both->addSub(upload_texture(colrTex, {"load colrTex", "unlock colrTex"},
                              [=](uint8_t* bits, ptrdiff_t pitch) { fill_colr_texels(bits, pitch, surface); }));
  both->addSub(upload_texture(topcTex, {"load topcTex", "unlock topcTex"},
                              [=](uint8_t* bits, ptrdiff_t pitch) { fill_topc_texels(bits, pitch, surface); }));
  return both;
}

MultiTask* updateWaterVelTex(const HeightmapData::Water* water) {
  return upload_texture(hmr.waterVelTex, {"load waterVelTex", "unlock waterVelTex"},
                        [=](uint8_t* bits, ptrdiff_t pitch) { fill_water_vel_texels(bits, pitch, water); });
}

MultiTask* updateMapWaterTex(const HeightmapData::Water* water) {
  return upload_texture(mapWaterTex, {"load map water tex", "unlock map water tex"},
                        [=](uint8_t* bits, ptrdiff_t pitch) { fill_map_water_texels(bits, pitch, water); });
}

}  // namespace HeightmapRenderer
