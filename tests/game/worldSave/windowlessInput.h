// Saved bytes through a stream that holds them in memory and through one that
// gives them by read calls only, as a file does: a load has a path for each.
#pragma once

#include "misc/qy_memStreams.h"
#include "worldSaveFixture.h"

// The saved bytes through read calls only, as a file gives them: with no
// window a load takes its path for streams not held in memory.
class WindowlessInput final : public InputStream {
 public:
  explicit WindowlessInput(const Bytes& b) : bytes(b.data(), int(b.size())) {}
  int readSome(void* buffer, int n) override { return bytes.readSome(buffer, n); }
  int read(void* buffer, int n) override { return bytes.read(buffer, n); }
  int tell() override { return bytes.tell(); }
  void seek(int position) override { bytes.seek(position); }
  void seekRel(int delta) override { bytes.seekRel(delta); }
  void seekEnd(int delta) override { bytes.seekEnd(delta); }
  int bytesLeft() override { return bytes.bytesLeft(); }

 private:
  MemInputStream bytes;
};

// Runs f on the saved bytes through a memory stream and through a windowless one.
template <class F>
void over_both_streams(const Bytes& saved, F f) {
  {
    SCOPED_TRACE("memory stream");
    MemInputStream in(saved.data(), int(saved.size()));
    f(static_cast<InputStream&>(in));
  }
  {
    SCOPED_TRACE("windowless stream");
    WindowlessInput in(saved);
    f(static_cast<InputStream&>(in));
  }
}
