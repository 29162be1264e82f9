// Streams over PhysicsFS files: reads from the mounted folders and archives,
// writes into the write folder.
#include <physfs.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>

#include "misc/qy_streams.h"

namespace {
[[noreturn]] void throw_in(const char* msg, int pos) { throw InputStream::Exception(msg, pos); }
[[noreturn]] void throw_out(const char* msg, int pos) { throw OutputStream::Exception(msg, pos); }
int position_of(PHYSFS_File* f) { return int(PHYSFS_tell(f)); }

// Read, not set and put back: umask(2) would change it for every thread meanwhile.
// -1 when the kernel does not say.
int process_umask() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  unsigned mask = 0;
  int found = -1;
  while (found < 0 && fgets(line, sizeof line, f))
    if (sscanf(line, "Umask: %o", &mask) == 1) found = int(mask);
  fclose(f);
  return found;
}

// PhysicsFS creates files for their owner alone (0600); a file the program
// makes for the user (a picture, a screenshot, a save) takes the mode every
// other program gives it under the user's umask. An existing file keeps its mode.
PHYSFS_File* open_for_writing(const char* path, bool append) {
  const char* dir = PHYSFS_getWriteDir();
  char native[PATH_MAX];
  int len = dir ? snprintf(native, sizeof native, "%s/%s", dir, path) : -1;
  struct stat before;
  bool isNew = len > 0 && len < int(sizeof native) && stat(native, &before) != 0;
  PHYSFS_File* file = append ? PHYSFS_openAppend(path) : PHYSFS_openWrite(path);
  int mask = file && isNew ? process_umask() : -1;
  if (mask >= 0) chmod(native, 0666 & ~mode_t(mask));
  return file;
}
}  // namespace

bool PhysFSFileInputStream::open(const char* path) {
  close();
  file = PHYSFS_openRead(path);
  return file != nullptr;
}

void PhysFSFileInputStream::close() {
  if (file) PHYSFS_close(file);
  file = nullptr;
}

int64_t PhysFSFileInputStream::length() { return file ? PHYSFS_fileLength(file) : -1; }

int PhysFSFileInputStream::readSome(void* buffer, int n) {
  if (!file || n <= 0) return 0;
  PHYSFS_sint64 got = PHYSFS_readBytes(file, buffer, PHYSFS_uint64(n));
  return got < 0 ? 0 : int(got);
}

int PhysFSFileInputStream::read(void* buffer, int n) {
  if (!file) throw_in("file not opened", -1);
  if (n < 0) throw_in("negative size in read()", -1);
  if (n == 0) return 0;
  if (PHYSFS_readBytes(file, buffer, PHYSFS_uint64(n)) != n) throw_in("error reading file", position_of(file));
  return n;
}

int PhysFSFileInputStream::tell() {
  if (!file) throw_in("file not opened", -1);
  PHYSFS_sint64 pos = PHYSFS_tell(file);
  if (pos < 0 || pos > INT_MAX) throw_in("error getting current read position in file", -1);
  return int(pos);
}

void PhysFSFileInputStream::seek(int position) {
  if (!file) throw_in("file not opened", -1);
  if (position < 0 || !PHYSFS_seek(file, PHYSFS_uint64(position))) throw_in("file seek error", position_of(file));
}

void PhysFSFileInputStream::seekEnd(int delta) {
  if (!file) throw_in("file not opened", -1);
  seek(int(PHYSFS_fileLength(file) + delta));
}

// From the file's length instead of seeking to the end and back: two calls
// into the file system instead of five. A length the file system cannot give
// falls back to the seeks, which fail as they always did.
int PhysFSFileInputStream::bytesLeft() {
  int pos = tell();
  PHYSFS_sint64 len = PHYSFS_fileLength(file);
  if (len < 0 || len > INT_MAX) return InputStream::bytesLeft();
  return int(len) - pos;
}

bool PhysFSFileOutputStream::open(const char* path, bool append) {
  close();
  file = open_for_writing(path, append);
  return file != nullptr;
}

void PhysFSFileOutputStream::close() {
  if (file) PHYSFS_close(file);
  file = nullptr;
}

int64_t PhysFSFileOutputStream::length() { return file ? PHYSFS_fileLength(file) : -1; }

void PhysFSFileOutputStream::write(const void* buffer, int n) {
  if (!file) throw_out("file not opened", -1);
  if (n < 0) throw_out("negative size in write()", -1);
  if (n == 0) return;
  if (PHYSFS_writeBytes(file, buffer, PHYSFS_uint64(n)) != n) throw_out("error writing file", position_of(file));
}

int PhysFSFileOutputStream::tell() {
  if (!file) throw_out("file not opened", -1);
  PHYSFS_sint64 pos = PHYSFS_tell(file);
  if (pos < 0 || pos > INT_MAX) throw_out("error getting current write position in file", -1);
  return int(pos);
}

void PhysFSFileOutputStream::seek(int position) {
  if (!file) throw_out("file not opened", -1);
  if (position < 0 || !PHYSFS_seek(file, PHYSFS_uint64(position))) throw_out("file seek error", position_of(file));
}

void PhysFSFileOutputStream::seekEnd(int delta) {
  if (!file) throw_out("file not opened", -1);
  seek(int(PHYSFS_fileLength(file) + delta));
}

char* physfs_gets(char* buffer, int size, PHYSFS_File* file) {
  int n = 0;
  bool any = false;
  while (n < size - 1) {
    char c;
    if (PHYSFS_readBytes(file, &c, 1) != 1) break;
    any = true;
    if (c == 0) break;
    buffer[n++] = c;
    if (c == '\n') break;
  }
  if (size > 0) buffer[n] = 0;
  return any ? buffer : nullptr;
}

bool read_whole_file(const char* path, DynArray<char>& out) {
  PHYSFS_File* f = PHYSFS_openRead(path);
  if (!f) return false;
  PHYSFS_sint64 len = PHYSFS_fileLength(f);
  bool ok = len >= 0 && len < INT_MAX;
  if (ok) {
    out.resize(int(len));
    ok = PHYSFS_readBytes(f, out.data, PHYSFS_uint64(len)) == len;
  }
  PHYSFS_close(f);
  return ok;
}

bool write_whole_file(const char* path, const void* data, int size) {
  PHYSFS_File* f = open_for_writing(path, false);
  if (!f) return false;
  bool ok = size >= 0 && PHYSFS_writeBytes(f, data, PHYSFS_uint64(size)) == size;
  PHYSFS_close(f);
  return ok;
}
