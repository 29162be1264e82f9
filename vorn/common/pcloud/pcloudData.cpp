// The cloud's own bookkeeping: channels, cached offsets, nodes and parameters.
#include <cstring>

#include "misc/qy_heap.h"
#include "pcloud.h"

// Stores points as packed records of stride bytes in one array, with a channel table giving each
// value's byte offset inside a record. The accessors and remapBrushes use offsets cached from that
// table, -1 meaning absent, so the cache has to be refreshed after the table changes. Parameters
// are looked up by node index and name, falling back to the caller's default.
int pcloud_channel_size(uint32_t id) {
#define PCLOUD_SIZE(n, bytes) \
  if (id == CH_##n) return bytes;
  PCLOUD_COMMON_CHANNELS(PCLOUD_SIZE)
#undef PCLOUD_SIZE
  return 0;
}

void* PointCloud::operator new(size_t bytes) {
  void* p = dlmalloc(bytes);
  ASSERT(p);
  return p;
}

void PointCloud::operator delete(void* p) { dlfree(p); }

void PointCloud::clear() {
  nodes.clear();
  data.clear();
  channels.clear();
  numPoints = stride = 0;
  updateCommonChannelOffsets();
}

void PointCloud::clone(const PointCloud& src) {
  // Cloning onto itself must stop here, since clear() would empty the source before it is copied.
  if (&src == this) return;
  clear();
  data = src.data;
  channels = src.channels;
  numPoints = src.numPoints;
  stride = src.stride;
  nodes = src.nodes;
  updateCommonChannelOffsets();
}

int PointCloud::addChannel(uint32_t id, int size) {
  ASSERT(size>0);
  ASSERT(data.size()==numPoints*stride);
  int old = stride;
  channels.push(Channel{id, old});
  stride += size;
  // With stride 12, size 4 and three points, the data grows from 36 to 48 bytes, record 2 moves
  // from 24 to 32 and record 1 from 12 to 16. Bytes 12 to 15 still hold the start of old record 1,
  // so the caller has to fill the new channel.
  data.resize(numPoints * stride);
  // From the last record down, so no record is overwritten before it moved.
  for (int i = numPoints - 1; i >= 1; i--) memmove(data.data + size_t(i) * stride, data.data + size_t(i) * old, size_t(old));
  return old;
}

void PointCloud::updateCommonChannelOffsets() {
  posiCh = normCh = colrCh = sizeCh = thikCh = brshCh = glosCh = glowCh = -1;
  for (const Channel& c : channels) {
#define PCLOUD_CACHE(n, bytes) \
  if (c.id == CH_##n) n##Ch = c.offset;
    PCLOUD_COMMON_CHANNELS(PCLOUD_CACHE)
#undef PCLOUD_CACHE
  }
}

int PointCloud::getChannel(uint32_t id) const {
  for (const Channel& c : channels)
    if (c.id == id) return c.offset;
  return -1;
}

int PointCloud::getNode(const char* n) const {
  for (int i = 0; i < nodes.size(); i++)
    if (strcmp(nodes[i].name, n) == 0) return i;
  return -1;
}

float PointCloud::getFloat(int node, const char* n, float def) const {
  if (node < 0 || node >= nodes.size()) return def;
  const Node& nd = nodes[node];
  // A float parameter wins over an int one of the same name.
  for (const FloatParam& p : nd.floatParams)
    if (strcmp(p.name, n) == 0) return p.value;
  for (const IntParam& p : nd.intParams)
    if (strcmp(p.name, n) == 0) return float(p.value);
  return def;
}

void PointCloud::remapBrushes(const GenSlice<int>& map, int def) {
  if (brshCh < 0) return;
  for (int i = 0; i < numPoints; i++) {
    uint8_t& b = rec(i)[brshCh];
    b = uint8_t(b < map.size() ? map[b] : def);
  }
}

__m128 PointCloud::position(int i) const {
  float p[3];
  memcpy(p, rec(i) + posiCh, 12);
  return make_vec4(p[0], p[1], p[2], 0);
}

float PointCloud::readF(int i, int ch) const {
  float v;
  memcpy(&v, rec(i) + ch, 4);
  return v;
}

uint32_t PointCloud::readU(int i, int ch) const {
  uint32_t v;
  memcpy(&v, rec(i) + ch, 4);
  return v;
}

void PointCloud::writeF(int i, int ch, float v) { memcpy(rec(i) + ch, &v, 4); }
void PointCloud::writeU(int i, int ch, uint32_t v) { memcpy(rec(i) + ch, &v, 4); }

__m128 unpack_normal(uint32_t n) {
  // Bytes 0 and 255 become -1 and 1, so 0xFF0000 unpacks to (1, -1, -1); the top byte is ignored.
  auto c = [](uint32_t b) { return float(b & 0xFF) / 255.0f * 2.0f - 1.0f; };
  return make_vec4(c(n >> 16), c(n >> 8), c(n), 0);
}
