/*
 * Gathers small writes in buf; base + fill stays the caller's position because whatever moves the
 * stream below also updates base.
 */
#include "bufferedStreams.h"

#include <cstring>

BufferedOutputStream::BufferedOutputStream(OutputStream& below) : out(below), base(below.tell()) { buf.resize(kSize); }

void BufferedOutputStream::write(const void* buffer, int n) {
  if (n < 0) throw Exception("negative size in write()", tell());
  if (fill + n > kSize) {
    flush();
    // With 60000 bytes gathered, writing 10000 flushes, then buffers them; 65536 or more go
    // straight through.
    if (n >= kSize) {
      out.write(buffer, n);
      base += n;
      return;
    }
  }
  memcpy(buf.data + fill, buffer, size_t(n));
  fill += n;
}

void BufferedOutputStream::flush() {
  if (!fill) return;
  out.write(buf.data, fill);
  base += fill;
  fill = 0;
}

void BufferedOutputStream::seek(int position) {
  flush();
  out.seek(position);
  base = position;
}

void BufferedOutputStream::seekEnd(int delta) {
  flush();
  out.seekEnd(delta);
  // Only the stream below knows where its end is.
  base = out.tell();
}
