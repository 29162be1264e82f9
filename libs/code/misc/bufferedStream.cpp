#include "misc/qy_bufferedStream.h"

BufferedInputStream::BufferedInputStream(InputStream& source) : source(source) {
  sourcePos = source.tell();
  end = sourcePos + source.bytesLeft();
  buffer.reserve(kBufferBytes);  // room only: each byte is read into before it is looked at
  windowPos = windowEnd = buffer.data;
}

void BufferedInputStream::refill() {
  int got = source.readSome(buffer.data, kBufferBytes);
  sourcePos += got;
  windowPos = buffer.data;
  windowEnd = buffer.data + got;
}

// As a file's short read: the position ends at the end of the file (or stays
// where a seek past it put it), which is where the error is reported.
void BufferedInputStream::failShortRead() {
  int at = tell() > end ? tell() : end;
  seek(at);
  throw Exception("error reading file", at);
}

int BufferedInputStream::readSome(void* out, int n) {
  if (n <= 0) return 0;
  if (windowPos == windowEnd) refill();
  int k = n < windowEnd - windowPos ? n : int(windowEnd - windowPos);
  if (k) memcpy(out, windowPos, size_t(k));
  windowPos += k;
  return k;
}

int BufferedInputStream::read(void* out, int n) {
  if (n < 0) throw Exception("negative size in read()", -1);
  int have = int(windowEnd - windowPos);
  if (n <= have) {
    if (n) memcpy(out, windowPos, size_t(n));
    windowPos += n;
    return n;
  }
  if (n > bytesLeft()) failShortRead();
  memcpy(out, windowPos, size_t(have));
  windowPos = windowEnd;
  auto* rest = static_cast<uint8_t*>(out) + have;
  int want = n - have;
  if (want >= kBufferBytes) {
    source.read(rest, want);
    sourcePos += want;
    windowPos = windowEnd = buffer.data;  // the buffer no longer holds the bytes just before sourcePos
    return n;
  }
  refill();
  if (windowEnd - windowPos < want) failShortRead();  // the file shrank since it was opened
  memcpy(rest, windowPos, size_t(want));
  windowPos += want;
  return n;
}

void BufferedInputStream::seek(int position) {
  if (position < 0) throw Exception("file seek error", tell());
  int bufferStart = sourcePos - int(windowEnd - buffer.data);
  if (position >= bufferStart && position <= sourcePos) {
    windowPos = buffer.data + (position - bufferStart);
    return;
  }
  source.seek(position);
  sourcePos = position;
  windowPos = windowEnd = buffer.data;
}
