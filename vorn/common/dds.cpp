/*
 * Decides from the raw bytes whether a DDS file is accepted and fills the DdsLayout that describes
 * its levels. check_dds tests the header fields, then the pixel format, then derives the level
 * count and the size of level 0. Last it adds up the sizes from dds_level_size, the same function
 * callers use, and compares the sum with the file's length.
 */
#include "dds.h"

#include <cstring>

namespace {

enum : uint32_t {
  DDSD_PITCH = 0x8,
  DDSD_LINEARSIZE = 0x80000,
  DDSD_REQUIRED = 0x1007,  // CAPS, HEIGHT, WIDTH, PIXELFORMAT
  DDPF_ALPHAPIXELS = 0x1,
  DDPF_FOURCC = 0x4,
  DDPF_RGB = 0x40,
  DDPF_LUMINANCE = 0x20000,
  DDSCAPS_TEXTURE = 0x1000,
  DDSCAPS_MIPMAP = 0x400000,
};

// memcpy allows a read at any alignment. The bytes are taken in the machine's order, which must be
// little-endian to match the file.
uint32_t u32(const uint8_t* file, int at) {
  uint32_t v;
  memcpy(&v, file + at, 4);
  return v;
}

// The first letter goes into the lowest byte, as u32 reads it: "DXT1" becomes 0x31545844.
constexpr uint32_t fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// The pixel format at offsets 76..107: fills format, compressed, texelBytes, blockBytes.
bool check_pixel_format(const uint8_t* f, DdsLayout& d) {
  if (u32(f, 76) != 32) return false;
  uint32_t flags = u32(f, 80), bits = u32(f, 88);
  d.compressed = false, d.texelBytes = 0, d.blockBytes = 0;
  if (flags & DDPF_FOURCC) {
    static const struct { uint32_t code; D3DFORMAT format; int bytes; } dxt[] = {
        {fourcc("DXT1"), D3DFMT_DXT1, 8}, {fourcc("DXT3"), D3DFMT_DXT3, 16}, {fourcc("DXT5"), D3DFMT_DXT5, 16}};
    for (const auto& x : dxt)
      if (u32(f, 84) == x.code) {
        d.format = x.format, d.compressed = true, d.blockBytes = x.bytes;
        return true;
      }
    return false;
  }
  if (flags & DDPF_RGB) {
    bool alpha = flags & DDPF_ALPHAPIXELS;
    // Only one channel order passes: blue in the lowest byte, then green, then red.
    if (bits != 32 || u32(f, 92) != 0xff0000 || u32(f, 96) != 0xff00 || u32(f, 100) != 0xff) return false;
    if (alpha && u32(f, 104) != 0xff000000) return false;
    d.format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, d.texelBytes = 4;
    return true;
  }
  if ((flags & DDPF_LUMINANCE) && bits == 8) {
    d.format = D3DFMT_L8, d.texelBytes = 1;
    return true;
  }
  return false;
}

// How often the smaller side can be halved while above 4, plus one: block
// formats stop at 4 x 4.
int dxt_level_limit(int width, int height) {
  // For 256 x 64 the side goes 64, 32, 16, 8, 4, which gives 5 levels.
  int side = width < height ? width : height, n = 1;
  for (; side > 4; side >>= 1) n++;
  return n;
}

// The field at offset 20 is the bytes of one row or of the whole level, depending on the flag.
// With neither flag the size is computed, with sides rounded up to whole blocks: 10 texels take 3.
int64_t level0_size(const uint8_t* f, const DdsLayout& d) {
  uint32_t flags = u32(f, 8);
  int64_t fileValue = u32(f, 20);
  if (flags & DDSD_PITCH) return int64_t(d.height) * fileValue;
  if (flags & DDSD_LINEARSIZE) return fileValue;
  if (d.compressed) {
    int64_t across = d.width ? (d.width + 3) / 4 : 1, down = d.height ? (d.height + 3) / 4 : 1;
    return across * down * d.blockBytes;
  }
  int64_t pitch = d.texelBytes == 4 ? (int64_t(d.width) * 32 + 7) / 8 : d.width;
  return d.height * pitch;
}

}  // namespace

int dds_level_size(const DdsLayout& d, int level) {
  if (level >= d.levels) return 0;
  // Each level has a quarter of the bytes of the one before: 32768, 8192, 2048. The test keeps the
  // shift below the width of an int.
  if (d.compressed) return level * 2 < 31 ? d.level0Size >> (2 * level) : 0;
  return (d.width >> level) * (d.height >> level) * d.texelBytes;
}

bool check_dds(const uint8_t* f, int size, DdsLayout& d) {
  // The length is tested first, so the header reads that follow stay inside the buffer.
  if (size < DDS_HEADER_BYTES || u32(f, 0) != fourcc("DDS ") || u32(f, 4) != 124) return false;
  uint32_t flags = u32(f, 8);
  if ((flags & DDSD_REQUIRED) != DDSD_REQUIRED) return false;
  if ((flags & DDSD_PITCH) && (flags & DDSD_LINEARSIZE)) return false;
  if (!(u32(f, 108) & DDSCAPS_TEXTURE) || u32(f, 112) != 0) return false;
  uint32_t w = u32(f, 16), h = u32(f, 12);
  if (w > DDS_MAX_SIDE || h > DDS_MAX_SIDE) return false;
  d.width = int(w), d.height = int(h);
  if (!check_pixel_format(f, d)) return false;
  uint32_t count = (u32(f, 108) & DDSCAPS_MIPMAP) ? u32(f, 28) : 1;
  // The cap of 32 keeps the shifts by level in dds_level_size valid.
  d.levels = count < 1 ? 1 : count > 32 ? 32 : int(count);
  if (d.compressed && dxt_level_limit(d.width, d.height) < d.levels) d.levels = dxt_level_limit(d.width, d.height);
  int64_t size0 = level0_size(f, d);
  // Compared in 64 bits before narrowing, as the value may come straight from the file.
  if (size0 > size) return false;
  d.level0Size = int(size0);
  int64_t need = DDS_HEADER_BYTES;
  for (int l = 0; l < d.levels; l++) need += dds_level_size(d, l);
  return need <= size;
}
