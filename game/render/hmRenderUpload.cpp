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

// The same for a mipmapped map: every level locked together, the fill writes
// them all. A level that will not lock gives the others back and skips the upload.
MultiTask* upload_map(Texture* t, UploadNames names, std::function<void(const MapLevels&)> fill) {
  MapLevels m;
  for (int level = 0; level < HMR_TEX_LEVELS; level++) {
    int pitch = 0;
    m.bits[level] = static_cast<uint8_t*>(lock_texture(t, pitch, level));
    m.pitch[level] = pitch;
    if (m.bits[level]) continue;
    while (level-- > 0) unlock_texture(t, level);
    return nullptr;
  }
  auto* filler = new FuncTask(names.fill, [=](FuncTask*) {
    ProfilerBlock block(names.fill, 0);
    fill(m);
    return MultiTask::KILL;
  });
  auto* unlock = new FuncTask(names.unlock, [t](FuncTask*) {
    for (int level = 0; level < HMR_TEX_LEVELS; level++) unlock_texture(t, level);
    return MultiTask::KILL;
  }, main_thread_id);
  unlock->addSub(filler);
  return unlock;
}

void fill_hmap(const MapLevels& m, const float* land, const HeightmapData::Water* water) {
  fill_hmap_texels(m.bits[0], m.pitch[0], land, water);
  fill_hmap_mips(m, land, water);
}

}  // namespace

namespace HeightmapRenderer {

MultiTask* updateHmapTex(const float* land, const HeightmapData::Water* water) {
  ProfilerBlock block("HeightmapRenderer::updateHmapTex", 0);
  std::swap(hmapTex, prevHmapTex);
  return upload_map(hmapTex, {"load hmapTex", "unlock hmapTex"}, [=](const MapLevels& m) { fill_hmap(m, land, water); });
}

MultiTask* updatePrevHmapTex(const float* land, const HeightmapData::Water* water) {
  return upload_map(prevHmapTex, {"load prevHmapTex", "unlock prevHmapTex"},
                    [=](const MapLevels& m) { fill_hmap(m, land, water); });
}

MultiTask* updateColrTex(const HeightmapData::Surface* surface) {
  ProfilerBlock block("HeightmapRenderer::updateColrTex", 0);
  auto* both = new FuncTask("load surface textures", done);
  both->addSub(upload_map(colrTex, {"load colrTex", "unlock colrTex"}, [=](const MapLevels& m) {
    fill_colr_texels(m.bits[0], m.pitch[0], surface);
    fill_colr_mips(m, surface);
  }));
  both->addSub(upload_map(topcTex, {"load topcTex", "unlock topcTex"}, [=](const MapLevels& m) {
    fill_topc_texels(m.bits[0], m.pitch[0], surface);
    fill_topc_mips(m, surface);
  }));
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
