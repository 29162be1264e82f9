// Streams that leave the terrain block's four layers out of a record, so that
// records stay small: writes of a megabyte or more are dropped, and reads of
// that size are served from a fixed block without touching the bytes.
#pragma once

#include <cstring>

#include "misc/qy_memStreams.h"

constexpr int kLayerBytes = 1 << 20;  // the smallest layer: 512 x 512 floats

class SmallTerrainOutput final : public OutputStream {
 public:
  MemOutputStream bytes;
  void write(const void* buffer, int n) override {
    if (n < kLayerBytes) bytes.write(buffer, n);
  }
  int tell() override { return bytes.tell(); }
  void seek(int position) override { bytes.seek(position); }
  void seekEnd(int delta) override { bytes.seekEnd(delta); }
};

class SmallTerrainInput final : public InputStream {
 public:
  SmallTerrainInput(const void* data, int n) : bytes(data, n) {}
  int readSome(void* buffer, int n) override { return bytes.readSome(buffer, n); }
  int read(void* buffer, int n) override {
    if (n < kLayerBytes) return bytes.read(buffer, n);
    memset(buffer, 0, size_t(n));
    return n;
  }
  int tell() override { return bytes.tell(); }
  void seek(int position) override { bytes.seek(position); }
  void seekRel(int delta) override { bytes.seekRel(delta); }
  void seekEnd(int delta) override { bytes.seekEnd(delta); }

 private:
  MemInputStream bytes;
};
