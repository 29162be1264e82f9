/*
 * Creates the output folder, remembering which levels were missing, then proves it writable by
 * creating and deleting a probe file. Each path is registered as a leftover before it exists on
 * disk, so a signal at any moment finds its name.
 */
#include "picturesFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "runLeftovers.h"

namespace {

namespace fs = std::filesystem;

// Root writes into a folder whatever its mode: only a real write shows
// whether the folder takes files (a read-only mount refuses even root).
bool can_write_into(const std::string& dir) {
  std::string probe = dir + "/.worldgen-" + std::to_string(getpid());
  leftover_temporary(probe);
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  if (ok) {
    close(fd);
    unlink(probe.c_str());
  }
  forget_leftover_temporaries();
  return ok;
}

}  // namespace

bool PicturesFolder::make(const std::string& dir) {
  std::error_code ec;
  fs::path folder = dir;
  if (!folder.has_filename()) folder = folder.parent_path();  // "out/" is "out"
  // Climbs until something exists: for "a/b/c" with only "a" present, made holds "a/b/c", then
  // "a/b". symlink_status counts a dangling link as existing, so it is never listed for removal.
  for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
    made.push_back(p.string());
    leftover_folder(made.back());
  }
  fs::create_directories(dir, ec);
  if (ec) {
    fprintf(stderr, "worldgen: can't make the folder %s: %s\n", dir.c_str(), ec.message().c_str());
    removeMade();
    return false;
  }
  if (can_write_into(dir)) return true;
  fprintf(stderr, "worldgen: can't write into the folder %s: %s\n", dir.c_str(), strerror(errno));
  removeMade();
  return false;
}

void PicturesFolder::removeMade() {
  std::error_code ec;
  // remove refuses a folder that still holds something, and ec swallows that error.
  for (const std::string& folder : made) fs::remove(folder, ec);
  made.clear();
  forget_leftover_folders();
}
