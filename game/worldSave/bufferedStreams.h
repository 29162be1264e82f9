// An output stream that gathers the many small writes of a record into large
// writes of the stream below. Seeking (the script data's back-patched counts)
// flushes first. Call flush() before the stream below is used again.
#pragma once

#include "cont/qy_dynArray.h"
#include "misc/qy_streams.h"

class BufferedOutputStream final : public OutputStream {
 public:
  explicit BufferedOutputStream(OutputStream& below);
  void write(const void* buffer, int n) override;
  int tell() override { return base + fill; }
  void seek(int position) override;
  void seekEnd(int delta) override;
  void flush();

 private:
  static constexpr int kSize = 1 << 16;
  OutputStream& out;
  DynArray<uint8_t> buf;
  int base;      // the position of the stream below
  int fill = 0;  // bytes gathered after it
};
