/*
 * Reads from and writes to memory with the behaviour of file streams. Input moves a pointer
 * through a fixed window, while output keeps a position in an array that grows when a write passes
 * its end. Bad sizes and positions throw before anything moves.
 */
#include <cstring>

#include "misc/qy_memStreams.h"

int MemInputStream::readSome(void* buffer, int n) {
  if (n <= 0) return 0;
  int left = int(windowEnd - windowPos);
  int k = n < left ? n : left;
  if (k) memcpy(buffer, windowPos, size_t(k));
  windowPos += k;
  return k;
}

int MemInputStream::read(void* buffer, int n) {
  if (n < 0) throw Exception("negative size in read()", -1);
  // The position is where the short read stopped, as with files.
  if (n > windowEnd - windowPos) throw Exception("error reading file", size);
  // The test skips memcpy for zero bytes, when the buffer may be null.
  if (n) memcpy(buffer, windowPos, size_t(n));
  windowPos += n;
  return n;
}

void MemInputStream::seek(int position) {
  if (position < 0 || position > size) throw Exception("file seek error", tell());
  windowPos = data + position;
}

void MemOutputStream::write(const void* buffer, int n) {
  if (n < 0) throw Exception("negative size in write()", pos);
  // Summed as long, since pos + n could overflow an int.
  if (long(pos) + n > 0x7fffffff) throw Exception("error writing file", pos);
  // After a seek back, a write overwrites first and grows the array only by what passes its end.
  if (pos + n > bytes.size()) {
    bytes.reserveMore(pos + n - bytes.size(), 4096);  // doubling: many small writes stay linear
    bytes.resize(pos + n);
  }
  if (n) memcpy(bytes.data + pos, buffer, size_t(n));
  pos += n;
}

void MemOutputStream::seek(int position) {
  if (position < 0 || position > bytes.size()) throw Exception("file seek error", pos);
  pos = position;
}
