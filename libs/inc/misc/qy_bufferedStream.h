// A file read in large pieces: its many small values come out of a buffer
// instead of a call into the file system each, while a read larger than the
// buffer goes straight into the caller's memory. Positions, bytes left and
// error messages are those of the stream it reads.
#pragma once

#include "misc/qy_streams.h"

class BufferedInputStream final : public InputStream {
 public:
  static constexpr int kBufferBytes = 64 << 10;

  // Reads `source` from its position on; throws as source.tell() does.
  explicit BufferedInputStream(InputStream& source);
  ~BufferedInputStream() = default;
  BufferedInputStream(const BufferedInputStream&) = delete;
  BufferedInputStream& operator=(const BufferedInputStream&) = delete;

  int readSome(void* buffer, int n) override;
  int read(void* buffer, int n) override;
  int tell() override { return sourcePos - int(windowEnd - windowPos); }
  void seek(int position) override;
  void seekRel(int delta) override { seek(tell() + delta); }
  void seekEnd(int delta) override { seek(end + delta); }
  int bytesLeft() override { return end - tell(); }

 private:
  InputStream& source;
  DynArray<uint8_t> buffer;
  int sourcePos;  // the source's position: just past the buffered bytes
  int end;        // the source's length

  void refill();
  [[noreturn]] void failShortRead();
};
