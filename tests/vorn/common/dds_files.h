// DDS files for the tests, built field by field.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

struct DdsSpec {
  uint32_t magic = 0x20534444;
  uint32_t headerSize = 124;
  uint32_t flags = 0x1007;
  int width = 64, height = 16;
  uint32_t pitch = 0;
  uint32_t mips = 1;
  uint32_t pfSize = 32;
  uint32_t pfFlags = 0;
  uint32_t fourcc = 0;
  uint32_t bits = 0;
  uint32_t masks[4] = {};
  uint32_t caps = 0x1000;
  uint32_t caps2 = 0;
  // Texel bytes after the header: -1 gives the levels' bytes, each byte its
  // offset's low byte; a positive count gives that many.
  int dataBytes = -1;
  int levelBytes = 0;  // total of the levels for dataBytes -1 (computed when 0)
};

inline int dds_spec_level_bytes(const DdsSpec& s) {
  if (s.levelBytes) return s.levelBytes;
  int total = 0, levels = (s.caps & 0x400000) ? int(s.mips) : 1;
  for (int l = 0; l < levels; l++) {
    int w = s.width >> l, h = s.height >> l;
    if (s.pfFlags & 0x4) {
      int size = ((s.width + 3) / 4) * ((s.height + 3) / 4) * (s.fourcc == 0x31545844 ? 8 : 16);
      total += size >> (2 * l);
    } else {
      total += w * h * int(s.bits / 8);
    }
  }
  return total;
}

inline std::vector<uint8_t> make_dds(const DdsSpec& s) {
  int data = s.dataBytes < 0 ? dds_spec_level_bytes(s) : s.dataBytes;
  std::vector<uint8_t> f(size_t(128 + data));
  auto put = [&](int at, uint32_t v) { memcpy(f.data() + at, &v, 4); };
  put(0, s.magic);
  put(4, s.headerSize);
  put(8, s.flags);
  put(12, uint32_t(s.height));
  put(16, uint32_t(s.width));
  put(20, s.pitch);
  put(28, s.mips);
  put(76, s.pfSize);
  put(80, s.pfFlags);
  put(84, s.fourcc);
  put(88, s.bits);
  for (int i = 0; i < 4; i++) put(92 + 4 * i, s.masks[i]);
  put(108, s.caps);
  put(112, s.caps2);
  for (int i = 0; i < data; i++) f[size_t(128 + i)] = uint8_t(i);
  return f;
}
