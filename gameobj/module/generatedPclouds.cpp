// The point clouds a saved world carries: every registered cloud that was made
// at run time rather than read from a file (it has no path), in registry order.
// The executable's world loader registers them again under the same names.
#include <cstring>

#include "pcloud.h"
#include "standIn.h"

namespace stand_in {

namespace {

void write_cloud(const PointCloud& cloud, OutputStream& out) {
  if (cloud.name.len() > 255) {
    char msg[128];
    snprintf(msg, sizeof msg, "point cloud name longer than 255 bytes: %.40s...", cloud.name.ptr());
    throw OutputStream::Exception(msg, out.tell());
  }
  out.writeShortString(cloud.name.ptr(), cloud.name.len());
  cloud.save(out);
}

}  // namespace

void save_generated_pclouds(GameObjWorldState*, OutputStream& out) {
  std::lock_guard lock(pcloud_registry_mutex);
  uint32_t count = 0;
  for (const PointCloud* c : pcloud_registry)
    if (c->path.len() == 0) count++;
  out.put(count);
  for (const PointCloud* c : pcloud_registry)
    if (c->path.len() == 0) write_cloud(*c, out);
}

}  // namespace stand_in
