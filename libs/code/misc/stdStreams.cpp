// Streams over C runtime files, for files written by native path into the
// program folder (curves, building schemes, the shader cache).
#include <climits>

#include "misc/qy_streams.h"

namespace {
[[noreturn]] void throw_in(const char* msg, int pos) { throw InputStream::Exception(msg, pos); }
[[noreturn]] void throw_out(const char* msg, int pos) { throw OutputStream::Exception(msg, pos); }
// Gives -1 when ftell fails.
int position_of(FILE* f) { return int(ftell(f)); }
}  // namespace

// The old file is closed first, so a failed open leaves the stream with no file at all.
bool StdFileInputStream::open(const char* path, const char* mode) {
  close();
  file = fopen(path, mode);
  return file != nullptr;
}

// Nulling the pointer makes a second close do nothing and lets the other methods detect a closed
// stream.
void StdFileInputStream::close() {
  if (file) fclose(file);
  file = nullptr;
}

// Returns the count actually read, which may be short at the end of the file, and does not throw;
// read() below demands every byte.
int StdFileInputStream::readSome(void* buffer, int n) {
  if (!file || n <= 0) return 0;
  return int(fread(buffer, 1, size_t(n), file));
}

int StdFileInputStream::read(void* buffer, int n) {
  if (!file) throw_in("file not opened", -1);
  if (n < 0) throw_in("negative size in read()", -1);
  if (n == 0) return 0;
  // By the time this throws, part of the buffer may be filled and the file position moved; the
  // exception carries the position where reading stopped.
  if (fread(buffer, 1, size_t(n), file) != size_t(n)) throw_in("error reading file", position_of(file));
  return n;
}

int StdFileInputStream::tell() {
  if (!file) throw_in("file not opened", -1);
  return position_of(file);
}

void StdFileInputStream::seek(int position) {
  if (!file) throw_in("file not opened", -1);
  if (fseek(file, position, SEEK_SET)) throw_in("file seek error", position_of(file));
}

void StdFileInputStream::seekRel(int delta) {
  if (!file) throw_in("file not opened", -1);
  if (fseek(file, delta, SEEK_CUR)) throw_in("file seek error", position_of(file));
}

// The delta counts from the end of the file, so -4 lands on the last four bytes and 0 just past
// them.
void StdFileInputStream::seekEnd(int delta) {
  if (!file) throw_in("file not opened", -1);
  if (fseek(file, delta, SEEK_END)) throw_in("file seek error", position_of(file));
}

bool StdFileOutputStream::open(const char* path, const char* mode) {
  close();
  file = fopen(path, mode);
  return file != nullptr;
}

// fclose also flushes what the C runtime still buffers, so written data may reach the file only
// here.
void StdFileOutputStream::close() {
  if (file) fclose(file);
  file = nullptr;
}

void StdFileOutputStream::write(const void* buffer, int n) {
  if (!file) throw_out("file not opened", -1);
  // Checked before the cast to size_t, which would turn a negative size into a huge one.
  if (n < 0) throw_out("negative size in write()", -1);
  if (n == 0) return;
  if (fwrite(buffer, 1, size_t(n), file) != size_t(n)) throw_out("error writing file", position_of(file));
}

int StdFileOutputStream::tell() {
  if (!file) throw_out("file not opened", -1);
  return position_of(file);
}

void StdFileOutputStream::seek(int position) {
  if (!file) throw_out("file not opened", -1);
  if (fseek(file, position, SEEK_SET)) throw_out("file seek error", position_of(file));
}

void StdFileOutputStream::seekEnd(int delta) {
  if (!file) throw_out("file not opened", -1);
  if (fseek(file, delta, SEEK_END)) throw_out("file seek error", position_of(file));
}
