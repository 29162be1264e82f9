/*
 * Keeps a shared name list; readers must lock too, since appending may move it.
 */
#include "viewerPcloudNames.h"

DynArray<String> viewer_pcloud_names;
std::mutex viewer_pcloud_names_mutex;

void add_viewer_pcloud_name(const char* name) {
  std::lock_guard lock(viewer_pcloud_names_mutex);
  viewer_pcloud_names.push(String(name ? name : ""));
}
