/*
 * Writes each file of a save under a temporary name and swaps them all in at the end. A caller
 * opens, writes and closes each stream, then commits. Two counters carry the state: entries below
 * the renamed count are in place, and those from there up to the file count are still temporaries,
 * which the destructor deletes.
 */
#include "atomicSave.h"

#include <physfs.h>

#include <cstdio>
#include <cstring>

#include "misc/qy_log.h"

namespace {

TempString<260> temporary_of(const char* path) {
  char buf[260];
  return TempString<260>(sformat(buf, "%s%s", path, TEMPORARY_SUFFIX));
}

// The native path of a file in the write folder.
bool native_path(char (&buf)[1024], const char* path) {
  const char* dir = PHYSFS_getWriteDir();
  if (!dir) return false;
  sformat(buf, "%s%s%s", dir, PHYSFS_getDirSeparator(), path);
  return true;
}

}  // namespace

bool rename_in_write_folder(const char* from, const char* to) {
  char a[1024], b[1024];
  return native_path(a, from) && native_path(b, to) && std::rename(a, b) == 0;
}

AtomicSave::~AtomicSave() {
  for (int i = renamed; i < count; i++) PHYSFS_delete(temporary_of(files[i]));
}

void AtomicSave::open(PhysFSFileOutputStream& out, const char* path) {
  ASSERT(count < MAX_FILES);
  files[count] = TempString<260>(path);
  if (!out.open(temporary_of(path), false)) throw OutputStream::Exception("Can't create output file", -1);
  // Counted only once the open has succeeded, so the destructor never deletes a temporary this
  // save did not open.
  count++;
}

void AtomicSave::close(PhysFSFileOutputStream& out) {
  PHYSFS_File* f = out.file;
  out.file = nullptr;
  if (f && !PHYSFS_close(f)) throw OutputStream::Exception("error writing file", -1);
}

void AtomicSave::commit() {
  // The member itself is the loop counter: if the second of three renames fails, it stays at 1,
  // and the destructor deletes the last two temporaries while the first file stays replaced.
  for (; renamed < count; renamed++) {
    if (!rename_in_write_folder(temporary_of(files[renamed]), files[renamed])) {
      char msg[300];
      throw OutputStream::Exception(sformat(msg, "Can't replace %s", files[renamed].buf), -1);
    }
  }
}

bool AtomicSave::writes(const char* path) const {
  for (int i = 0; i < count; i++)
    if (!strcmp(files[i], path)) return true;
  return false;
}
