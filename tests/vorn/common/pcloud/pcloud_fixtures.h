// Shared pieces of the point-cloud tests: byte builders, a cloud builder and
// the double of the instanced renderers' rebuild request.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "misc/qy_memStreams.h"
#include "pcloud.h"
#include "pcloudBrushes.h"

// Clouds whose models were queued for rebuilding, in call order.
extern std::vector<PointCloud*> rebuild_calls;

// Little-endian bytes appended field by field.
struct Bytes {
  std::string b;
  Bytes& u8(int v) {
    b += char(v);
    return *this;
  }
  Bytes& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Bytes& u32(uint32_t v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
  Bytes& f32(float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    return u32(u);
  }
  Bytes& str(const std::string& s) {
    u8(int(s.size()));
    b += s;
    return *this;
  }
  Bytes& raw(const std::string& s) {
    b += s;
    return *this;
  }
};

inline void load_bytes(PointCloud& c, const std::string& bytes) {
  MemInputStream in(bytes.data(), int(bytes.size()));
  c.load(in);
}

inline std::string save_bytes(const PointCloud& c) {
  MemOutputStream out;
  c.save(out);
  return std::string(reinterpret_cast<const char*>(out.bytes.data), size_t(out.bytes.size()));
}

inline void set_brush_names(std::initializer_list<const char*> names) {
  brush_names.clear();
  for (const char* n : names) brush_names.push(String(n));
}

// A point of the builder below; normal and colour packed as in the channels.
struct Pt {
  float x, y, z, size;
  uint32_t norm = 0x7F7FFF, colr = 0xFF808080;
  float thik = -1;  // < 0: no value (only used when the cloud has the channel)
};

// A cloud with posi, norm, colr, size (and thik when asked), in that order.
inline void build_cloud(PointCloud& c, const std::vector<Pt>& pts, bool withThik) {
  c.clear();
  c.addChannel(CH_posi, 12);
  c.addChannel(CH_norm, 4);
  c.addChannel(CH_colr, 4);
  c.addChannel(CH_size, 4);
  if (withThik) c.addChannel(CH_thik, 4);
  c.updateCommonChannelOffsets();
  c.numPoints = int(pts.size());
  c.data.resize(c.numPoints * c.stride);
  for (int i = 0; i < c.numPoints; i++) {
    const Pt& p = pts[size_t(i)];
    float xyz[3] = {p.x, p.y, p.z};
    memcpy(c.rec(i) + c.posiCh, xyz, 12);
    c.writeU(i, c.normCh, p.norm);
    c.writeU(i, c.colrCh, p.colr);
    c.writeF(i, c.sizeCh, p.size);
    if (withThik) c.writeF(i, c.thikCh, p.thik < 0 ? 0 : p.thik);
  }
}
