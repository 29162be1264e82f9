// Stage 1 of an update: the newest state's layers go into the upload textures
// on the workers while the fluid history is refreshed. Each family locks its
// texture on the main thread, fills it on any thread and unlocks it on the
// main thread again.
#include <initializer_list>
#include <utility>

#include "d3d_tables.h"
#include "hmRenderState.h"
#include "hmRenderTexels.h"
#include "misc/qy_profiler.h"
#include "worldMap.h"
#include "mtask/multiTask.h"

namespace {

struct UploadNames {
  const char* fill;
  const char* unlock;
};

MultiTask::Result done(FuncTask*) { return MultiTask::KILL; }

using Fill = std::function<void(const MapLevels&)>;

// The lock / fill / unlock family shared by every upload texture: its first
// `levels` levels locked together on the main thread, filled on workers (each
// of `fills` a task of its own, all at once), unlocked on the main thread. A
// level that will not lock gives the others back and skips the upload.
MultiTask* upload_levels(Texture* t, int levels, UploadNames names, std::initializer_list<Fill> fills) {
  MapLevels m;
  for (int level = 0; level < levels; level++) {
    int pitch = 0;
    m.bits[level] = static_cast<uint8_t*>(lock_texture(t, pitch, level));
    m.pitch[level] = pitch;
    if (m.bits[level]) continue;
    while (level-- > 0) unlock_texture(t, level);
    return nullptr;
  }
  auto* unlock = new FuncTask(names.unlock, [t, levels](FuncTask*) {
    for (int level = 0; level < levels; level++) unlock_texture(t, level);
    return MultiTask::KILL;
  }, main_thread_id);
  for (const Fill& fill : fills)
    unlock->addSub(new FuncTask(names.fill, [=](FuncTask*) {
      ProfilerBlock block(names.fill, 0);
      fill(m);
      return MultiTask::KILL;
    }));
  return unlock;
}

MultiTask* upload_texture(Texture* t, UploadNames names, std::function<void(uint8_t*, ptrdiff_t)> fill) {
  return upload_levels(t, 1, names, {[fill](const MapLevels& m) { fill(m.bits[0], m.pitch[0]); }});
}

// A mipmapped map: level 0 and the smaller levels, which are made from the
// cells too, filled side by side.
MultiTask* upload_map(Texture* t, UploadNames names, Fill top, Fill mips) {
  return upload_levels(t, HMR_TEX_LEVELS, names, {std::move(top), std::move(mips)});
}

MultiTask* upload_hmap(Texture* t, UploadNames names, const float* land, const HeightmapData::Water* water) {
  return upload_map(
      t, names, [=](const MapLevels& m) { fill_hmap_texels(m.bits[0], m.pitch[0], land, water); },
      [=](const MapLevels& m) { fill_hmap_mips(m, land, water); });
}

}  // namespace

namespace HeightmapRenderer {

MultiTask* updateHmapTex(const float* land, const HeightmapData::Water* water) {
  ProfilerBlock block("HeightmapRenderer::updateHmapTex", 0);
  std::swap(hmapTex, prevHmapTex);
  return upload_hmap(hmapTex, {"load hmapTex", "unlock hmapTex"}, land, water);
}

MultiTask* updatePrevHmapTex(const float* land, const HeightmapData::Water* water) {
  return upload_hmap(prevHmapTex, {"load prevHmapTex", "unlock prevHmapTex"}, land, water);
}

MultiTask* updateColrTex(const HeightmapData::Surface* surface) {
  ProfilerBlock block("HeightmapRenderer::updateColrTex", 0);
  auto* both = new FuncTask("load surface textures", done);
  both->addSub(upload_map(
      colrTex, {"load colrTex", "unlock colrTex"},
      [=](const MapLevels& m) { fill_colr_texels(m.bits[0], m.pitch[0], surface); },
      [=](const MapLevels& m) { fill_colr_mips(m, surface); }));
  both->addSub(upload_map(
      topcTex, {"load topcTex", "unlock topcTex"},
      [=](const MapLevels& m) { fill_topc_texels(m.bits[0], m.pitch[0], surface); },
      [=](const MapLevels& m) { fill_topc_mips(m, surface); }));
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
