/*
 * Loads and saves uncompressed 32-bit TGA images through PhysFS streams. Loading checks the header
 * and the sizes before it allocates, and turns the stream's exceptions into false. Pixels are
 * taken in file order without a flip, while saving writes the caller's last row first, the
 * bottom-up order its header declares.
 */
#include <cstring>

#include "imageFiles.h"
#include "misc/qy_streams.h"

namespace {

enum : int { TGA_HEADER_BYTES = 18 };

void read_tga(InputStream& in, int& width, int& height, DynArray<uint32_t>& pixels) {
  uint8_t h[TGA_HEADER_BYTES];
  in.read(h, TGA_HEADER_BYTES);
  if (h[2] != 2 || h[16] != 32) throw InputStream::Exception("unsupported TGA format", in.tell());
  // Sizes are little-endian: bytes 0x80 and 0x07 give 0x0780, which is 1920.
  int w = h[12] | h[13] << 8, ht = h[14] | h[15] << 8;
  if (!w || !ht) throw InputStream::Exception("zero-sized TGA image", in.tell());
  // The pixel count comes from the file: it must be there before it is allocated.
  if (int64_t(w) * ht * 4 > in.bytesLeft()) throw InputStream::Exception("truncated TGA image", in.tell());
  pixels.resize(w * ht);
  in.read(pixels.data, w * ht * 4);
  // Set only once the pixels are read, so a failed load leaves both untouched, though pixels may
  // already be resized.
  width = w, height = ht;
}

}  // namespace

bool load_tga(const char* path, int& width, int& height, DynArray<uint32_t>& pixels) {
  PhysFSFileInputStream in;
  if (!in.open(path)) return false;
  try {
    read_tga(in, width, height, pixels);
  } catch (const InputStream::Exception&) {
    return false;
  }
  return true;
}

bool save_tga(const char* path, const void* pixels, int width, int height, int pitch) {
  PhysFSFileOutputStream out;
  if (!out.open(path, false)) return false;
  uint8_t h[TGA_HEADER_BYTES] = {};
  h[2] = 2;
  h[12] = uint8_t(width), h[13] = uint8_t(width >> 8);
  h[14] = uint8_t(height), h[15] = uint8_t(height >> 8);
  h[16] = 32, h[17] = 0x08;
  try {
    out.write(h, TGA_HEADER_BYTES);
    const auto* rows = static_cast<const uint8_t*>(pixels);
    for (int y = height - 1; y >= 0; y--) out.write(rows + ptrdiff_t(y) * pitch, width * 4);
  } catch (const OutputStream::Exception&) {
    return false;
  }
  return true;
}
