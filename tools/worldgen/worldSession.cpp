#include "worldSession.h"

#include <physfs.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "misc/qy_time.h"
#include "mtask/multiTask.h"
#include "schemeCache.h"
#include "worldHost.h"

WorldSession::WorldSession(const char* programDir, const char* writeDir) {
  init_timer();
  init_multi_task(int(std::thread::hardware_concurrency()));
  if (!PHYSFS_init(nullptr) || !PHYSFS_setWriteDir(writeDir) || !PHYSFS_mount(programDir, nullptr, 1)) {
    fprintf(stderr, "can't mount %s or write into %s: %s\n", programDir, writeDir,
            PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
    return;
  }
  ok = true;
}

WorldSession::~WorldSession() {
  close_world_script_host();
  free_building_schemes();
  PHYSFS_deinit();
  close_multi_task();
}

const char* world_name_of_mode(const char* mode) { return strcmp(mode, "mainMenu") == 0 ? "main_menu" : "game"; }
