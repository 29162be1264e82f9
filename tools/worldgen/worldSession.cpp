/*
 * Brings up what a world run needs from the program and takes it down again. The constructor
 * starts the clock and the task system, mounts the program folder and then fills the tile and
 * texture name tables from it; ok turns true only after the last step. The tables are globals of
 * the terrain renderer, so the destructor empties them.
 */
#include "worldSession.h"

#include <physfs.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "buildingTables.h"

#include "misc/qy_time.h"
#include "mtask/multiTask.h"
#include "schemeCache.h"
#include "worldHost.h"

namespace {

bool ends_with(const std::string& s, const char* tail) {
  size_t n = strlen(tail);
  // The strict comparison refuses a name that is nothing but the ending, so cutting the ending off
  // leaves at least one character.
  return s.size() > n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

void push_sorted(std::vector<std::string>& names, void (*push)(const char*)) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& n : names) push(n.c_str());
}

// The tables the terrain renderer fills from "btiles", by name only: cells and
// schemes hold indices into them, ordered by name as the renderer orders them.
// A texture's "@x" channel files share its name.
void name_building_tables() {
  std::vector<std::string> tiles, textures;
  char** files = PHYSFS_enumerateFiles("btiles");
  for (char** f = files; f && *f; f++) {
    std::string name(*f);
    if (ends_with(name, ".r3d")) tiles.push_back(name.substr(0, name.size() - 4));
    if (!ends_with(name, ".png")) continue;
    name.resize(name.size() - 4);
    if (name.size() > 2 && name[name.size() - 2] == '@') name.resize(name.size() - 2);
    textures.push_back(name);
  }
  PHYSFS_freeList(files);
  push_sorted(tiles, [](const char* n) { HeightmapRenderer::building_tiles.push().name = n; });
  push_sorted(textures, [](const char* n) { HeightmapRenderer::building_textures.push().name = n; });
}

}  // namespace

// On a failed mount ok stays false, yet the object counts as constructed, so the destructor still
// runs and undoes the start.
WorldSession::WorldSession(const char* programDir, const char* writeDir) {
  init_timer();
  init_multi_task(int(std::thread::hardware_concurrency()));
  if (!PHYSFS_init(nullptr) || !PHYSFS_setWriteDir(writeDir) || !PHYSFS_mount(programDir, nullptr, 1)) {
    fprintf(stderr, "worldgen: can't mount %s or write into %s: %s\n", programDir, writeDir,
            PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
    return;
  }
  // Needs the mount above, because "btiles" is looked up through the virtual file system.
  name_building_tables();
  ok = true;
}

WorldSession::~WorldSession() {
  close_world_script_host();
  free_building_schemes();
  HeightmapRenderer::building_tiles.clear();
  HeightmapRenderer::building_textures.clear();
  PHYSFS_deinit();
  close_multi_task();
}

const char* world_name_of_mode(const char* mode) { return strcmp(mode, "mainMenu") == 0 ? "main_menu" : "game"; }
