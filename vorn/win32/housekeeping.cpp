/*
 * Times one pass of periodic work; the changed-file list is emptied even without developer tools,
 * so it does not grow from second to second.
 */
#include "housekeeping.h"

#include "appConfig.h"
#include "appSettings.h"
#include "d3d_shaders.h"
#include "fileNotify.h"
#include "mesh.h"
#include "pcloud.h"
#include "sceneEntry.h"
#include "textures.h"
#include "updateStats.h"

void once_a_second() {
  periodicTiming.start();
  if (use_dev_tools) {
    reload_shaders(false);
    reload_textures(false);
    reload_meshes(false);
    reload_pclouds(false);
  }
  scene_periodic();
  flush_app_config();
  clear_file_changes();
  periodicTiming.stop();
}
