// The process-wide registry of shared clouds. Names are unique up to ASCII
// case and lookups are linear: a world holds a few hundred clouds at most.
#include <physfs.h>
#include <strings.h>

#include "fileNotify.h"
#include "misc/qy_messages.h"
#include "misc/qy_paths.h"
#include "pcloud.h"
#include "pcloudBrushes.h"

// Shares clouds by name: a lookup returns the registered object with one more reference or loads
// the file and registers it, and the last release removes and deletes it. One mutex guards both
// the list and the reference counts. Hot reload and set_pcloud refill a registered object in
// place, so pointers already handed out stay valid and see the new content.
DynArray<PointCloud*> pcloud_registry;
std::mutex pcloud_registry_mutex;

namespace {

int64_t mod_time(const char* name) {
  PHYSFS_Stat st;
  return PHYSFS_stat(name, &st) ? int64_t(st.modtime) : -1;
}

int find_registered(const char* name) {
  for (int i = 0; i < pcloud_registry.size(); i++)
    if (strcasecmp(pcloud_registry[i]->name, name) == 0) return i;
  return -1;
}

void open_cloud_file(PhysFSFileInputStream& in, const char* name) {
  if (!in.open(name)) throw InputStream::Exception("Can't open file", -1);
}

void log_read_error(const char* name, const InputStream::Exception& e) {
  debug("Error reading pcloud file '%s':\n%s (offset %d)", name, e.message, e.position);
}

// Reads into the cloud, which keeps its content when the file is damaged.
void reload_one(PointCloud* c) {
  debug("reloading %s", c->name.ptr());
  try {
    PhysFSFileInputStream in;
    open_cloud_file(in, c->name);
    c->load(in);
  } catch (const InputStream::Exception& e) {
    log_read_error(c->name, e);
    char msg[700];
    snprintf(msg, sizeof msg, "Error reading pcloud file '%s': %s (offset %d)", c->name.ptr(), e.message, e.position);
    append_error_message(msg, -1);
    return;
  }
  rebuild_pcloud_models(c);
}

bool needs_reload(PointCloud* c) {
  if (!was_real_file_changed(c->path)) return false;
  int64_t t = mod_time(c->name);
  if (t == c->modTime) return false;
  // Recorded before the file is read, so a damaged file is reported once and not tried again until
  // its time changes or a reload is forced.
  c->modTime = t;
  return true;
}

}  // namespace

PointCloud* load_pcloud(const char* name, bool mustLoad) {
  PointCloud* c = nullptr;
  try {
    PhysFSFileInputStream in;
    open_cloud_file(in, name);
    c = new PointCloud;
    c->load(in);
    c->name = name;
    c->path = String(get_real_path(name));
    c->modTime = mod_time(name);
    return c;
  } catch (const InputStream::Exception& e) {
    if (mustLoad) fatal("Error reading pcloud file '%s':\n%s (offset %d)", name, e.message, e.position);
    log_read_error(name, e);
    // Still null when the open failed, which delete accepts; otherwise this drops the cloud whose
    // load threw.
    delete c;
    return nullptr;
  }
}

PointCloud* get_pcloud(const char* name, bool mustLoad) {
  std::lock_guard lock(pcloud_registry_mutex);
  int i = find_registered(name);
  if (i >= 0) {
    pcloud_registry[i]->refCount++;
    return pcloud_registry[i];
  }
  // Loading under the lock keeps two threads that ask for the same new name from both registering
  // it.
  PointCloud* c = load_pcloud(name, mustLoad);
  if (c) pcloud_registry.push(c);
  return c;
}

PointCloud* set_pcloud(const char* name, PointCloud* cloud) {
  if (!name || !cloud) return nullptr;
  std::lock_guard lock(pcloud_registry_mutex);
  int i = find_registered(name);
  if (i >= 0) {
    PointCloud* c = pcloud_registry[i];
    // Copies only the content, so the registered cloud keeps its name and reference count, and the
    // caller still owns the cloud passed in.
    c->clone(*cloud);
    rebuild_pcloud_models(c);
    return c;
  }
  PointCloud* c = new PointCloud;
  c->name = name;
  c->clone(*cloud);
  pcloud_registry.push(c);
  return c;
}

void add_pcloud_ref(PointCloud* cloud) {
  std::lock_guard lock(pcloud_registry_mutex);
  cloud->refCount++;
}

void free_pcloud(PointCloud* cloud) {
  if (!cloud) return;
  {
    std::lock_guard lock(pcloud_registry_mutex);
    if (--cloud->refCount > 0) return;
    // A cloud taken straight from load_pcloud was never registered, so it may be missing here and
    // is just deleted.
    int i = pcloud_registry.indexOf(cloud);
    if (i >= 0) pcloud_registry.eraseFast(i, 1);
  }
  delete cloud;
}

void free_all_pclouds() {
  std::lock_guard lock(pcloud_registry_mutex);
  for (PointCloud* c : pcloud_registry) delete c;
  pcloud_registry.clear();
}

void reload_pclouds(bool force) {
  std::lock_guard lock(pcloud_registry_mutex);
  // Brushes go first because load() turns a file's brush names into numbers of the current list;
  // against the old list, a newly added brush would fall back to the default.
  reload_pcloud_brushes(force);
  for (PointCloud* c : pcloud_registry) {
    if (c->refCount <= 0 || c->name.empty()) continue;
    if (!force && !needs_reload(c)) continue;
    reload_one(c);
  }
}

// Takes no lock itself: reload_pclouds already holds the mutex during the brush reload, and a
// std::mutex must not be locked twice by one thread.
void remap_pcloud_brushes(const GenSlice<int>& map, int def) {
  for (PointCloud* c : pcloud_registry) c->remapBrushes(map, def);
}
