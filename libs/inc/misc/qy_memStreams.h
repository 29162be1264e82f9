// Streams over bytes in memory: a cloud embedded in another file, a fixture in
// a test, a buffer about to be written at once. The input side reads a view it
// does not own; the output side grows its own array.
#pragma once

#include "misc/qy_streams.h"

class MemInputStream final : public InputStream {
 public:
  const uint8_t* data;
  int size;

  MemInputStream(const void* bytes, int n) : data(static_cast<const uint8_t*>(bytes)), size(n) {
    windowPos = data;
    windowEnd = data + n;
  }

  int readSome(void* buffer, int n) override;
  int read(void* buffer, int n) override;
  int tell() override { return int(windowPos - data); }
  void seek(int position) override;
  void seekRel(int delta) override { seek(tell() + delta); }
  void seekEnd(int delta) override { seek(size + delta); }
};

class MemOutputStream final : public OutputStream {
 public:
  DynArray<uint8_t> bytes;
  int pos = 0;  // writes overwrite from here and grow the array past its end

  void write(const void* buffer, int n) override;
  int tell() override { return pos; }
  void seek(int position) override;
  void seekEnd(int delta) override { seek(bytes.size() + delta); }
};
