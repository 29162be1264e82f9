#include "misc/qy_streams.h"

StreamIOException::StreamIOException(const char* msg, int pos) : position(pos) {
  snprintf(message, sizeof(message), "%s", msg ? msg : "");
}

void InputStream::get(String& s) {
  uint32_t len = 0;
  get(len);
  // In memory: the text replaces the old one in one step, with no call to learn
  // what is left and no zeroing of what the copy fills.
  if (len - 1 < 0x7FFFFFFFu)
    if (const uint8_t* p = take(int(len))) {
      s.set(reinterpret_cast<const char*>(p), int(len));
      return;
    }
  if (!s.empty()) s = String();
  if (len >= 0x80000000u) throw Exception("negative size in read()", -1);
  if (len == 0) return;
  // A length beyond the file is a damaged file, not a request for that much memory;
  // the position is where the read would have stopped.
  int left = bytesLeft();
  if (int(len) > left) throw Exception("error reading file", tell() + left);
  read(s.allocZeroed(int(len)), int(len));
}

int InputStream::getShortStringLen(char* buffer) {
  buffer[0] = 0;
  uint8_t len = 0;
  get(len);
  read(buffer, len);
  buffer[len] = 0;
  return len;
}

char* InputStream::getShortString(char* buffer) {
  getShortStringLen(buffer);
  return buffer;
}

int InputStream::bytesLeft() {
  if (windowEnd) return int(windowEnd - windowPos);
  int pos = tell();
  seekEnd(0);
  int end = tell();
  seek(pos);
  return end - pos;
}

void OutputStream::put(const String& s) {
  uint32_t len = uint32_t(s.len());
  put(len);
  write(s.ptr(), int(len));
}

void OutputStream::writeShortString(const char* text, int len) {
  if (len < 0 && text) len = int(strlen(text));
  if (len > 255) throw Exception("string is longer than 255", tell());
  if (len < 0) throw Exception("negative string length", tell());
  uint8_t l = uint8_t(len);
  put(l);
  write(text, len);
}
