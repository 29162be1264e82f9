// The point-cloud file: header, channel table, brush names, point records and
// node records, little-endian and unpadded, so a cloud can sit in the middle of
// another file (saved worlds embed them). Every count and size read is checked
// against the bytes left before anything is allocated for it, and every
// structural rule the rest of the engine relies on (channels inside the record,
// parents inside the node list and free of cycles) is checked here, so a
// damaged file ends in a stream exception and never in a bad cloud.
#include <cstring>

#include "pcloud.h"
#include "pcloudBrushes.h"

namespace {

[[noreturn]] void fail_in(int pos, const char* format, ...) __attribute__((format(printf, 2, 3)));
void fail_in(int pos, const char* format, ...) {
  char msg[256];
  va_list args;
  va_start(args, format);
  vsformat(msg, format, args);
  va_end(args);
  throw InputStream::Exception(msg, pos);
}

// Throws when fewer than `bytes` remain; `bytes` may be any size the file claims.
void need(InputStream& in, uint64_t bytes, const char* what) {
  int left = in.bytesLeft();
  if (bytes > uint64_t(left)) fail_in(in.tell(), "%s runs past the end of the data", what);
}

void read_name(InputStream& in, String& s) {
  char buf[256];
  int len = in.getShortStringLen(buf);
  s.set(buf, len);
}

void check_channels(const PointCloud& c, const DynArray<int>& positions) {
  for (int i = 0; i < c.channels.size(); i++) {
    const PointCloud::Channel& ch = c.channels[i];
    const char* id = reinterpret_cast<const char*>(&ch.id);
    if (ch.offset >= c.stride) fail_in(positions[i], "Channel '%.4s' starts past the point record", id);
    if (ch.offset + pcloud_channel_size(ch.id) > c.stride)
      fail_in(positions[i], "Channel '%.4s' ends past the point record", id);
  }
}

void read_channels(InputStream& in, PointCloud& c, int count) {
  DynArray<int> positions;
  c.channels.resize(count);
  for (PointCloud::Channel& ch : c.channels) {
    positions.push(in.tell());
    uint16_t offset;
    in.get(ch.id);
    in.get(offset);
    ch.offset = offset;
  }
  check_channels(c, positions);
}

void read_points(InputStream& in, PointCloud& c, int countPos) {
  uint64_t bytes = uint64_t(uint32_t(c.numPoints)) * uint64_t(c.stride);
  if (c.numPoints > 0 && c.stride == 0) fail_in(countPos, "Points without any channel bytes");
  need(in, bytes, "Point data");
  c.data.resize(int(bytes));
  in.read(c.data.data, int(bytes));
}

void read_param(InputStream& in, PointCloud::Node& n) {
  uint8_t type;
  in.get(type);
  if (type == 'i') {
    PointCloud::IntParam& p = n.intParams.push();
    in.get(p.value);
    read_name(in, p.name);
  } else if (type == 'f') {
    PointCloud::FloatParam& p = n.floatParams.push();
    in.get(p.value);
    read_name(in, p.name);
  } else if (type == 's') {
    PointCloud::StringParam& p = n.stringParams.push();
    uint16_t len;
    in.get(len);
    need(in, len, "String parameter");
    if (len) in.read(p.value.allocZeroed(len), len);
    read_name(in, p.name);
  } else {
    throw InputStream::Exception("Unknown node param type", in.tell());
  }
}

void read_node(InputStream& in, PointCloud::Node& n, bool root, int& parentPos) {
  if (root) {
    n.name = "root";
  } else {
    read_name(in, n.name);
    parentPos = in.tell();
    int16_t parent;
    in.get(parent);
    n.parent = parent;
    for (int r = 0; r < 4; r++) {
      float v[3];
      in.read(v, 12);
      n.matrix.r[r] = make_vec4(v[0], v[1], v[2], r == 3 ? 1.0f : 0.0f);
    }
  }
  uint8_t count;
  in.get(count);
  for (int i = 0; i < count; i++) read_param(in, n);
}

// Parents inside the list, and every chain ending in -1: each walk marks its
// nodes, so meeting a node of the walk in progress is a cycle, and the whole
// check stays linear in the node count.
void check_parents(const PointCloud& c, const DynArray<int>& parentPos) {
  int n = c.nodes.size();
  for (int i = 1; i < n; i++)
    if (c.nodes[i].parent < -1 || c.nodes[i].parent >= n) fail_in(parentPos[i], "Node parent out of range");
  DynArray<uint8_t> state;  // 0 unseen, 1 on the current walk, 2 ends in -1
  state.resize(n);
  for (int i = 0; i < n; i++) {
    int p = i;
    for (; p >= 0 && state[p] == 0; p = c.nodes[p].parent) state[p] = 1;
    if (p >= 0 && state[p] == 1) fail_in(parentPos[p], "Node parents form a cycle");
    for (int q = i; q >= 0 && state[q] == 1; q = c.nodes[q].parent) state[q] = 2;
  }
}

void read_nodes(InputStream& in, PointCloud& c) {
  uint16_t count;
  in.get(count);
  // The root takes at least its parameter count, every other node 52 bytes.
  need(in, count ? 1 + uint64_t(count - 1) * 52 : 0, "Node list");
  c.nodes.resize(count);
  DynArray<int> parentPos;
  parentPos.resize(count);
  for (int i = 0; i < count; i++) read_node(in, c.nodes[i], i == 0, parentPos[i]);
  check_parents(c, parentPos);
}

// File brush number b to the global list; names missing there and numbers past
// the file's list become "stone" (or 0 without it).
void remap_file_brushes(PointCloud& c, const DynArray<String>& fileNames) {
  if (c.brshCh < 0) return;
  int def = find_pcloud_brush("stone", 0);
  DynArray<int> map;
  map.resize(fileNames.size());
  for (int i = 0; i < fileNames.size(); i++) map[i] = find_pcloud_brush(fileNames[i], def);
  c.remapBrushes(map, def);
}

void adopt(PointCloud& dst, PointCloud& src) {
  dst.data.swapWith(src.data);
  dst.channels.swapWith(src.channels);
  dst.nodes.swapWith(src.nodes);
  dst.numPoints = src.numPoints;
  dst.stride = src.stride;
  dst.updateCommonChannelOffsets();
}

}  // namespace

void PointCloud::load(InputStream& in) {
  uint32_t version;
  in.get(version);
  if (version != PCLOUD_VERSION) throw InputStream::Exception("Invalid pcloud file version", -1);
  PointCloud tmp;
  int countPos = in.tell();
  uint32_t count;
  uint16_t recordSize;
  uint8_t numChannels, numBrushes;
  in.get(count);
  in.get(recordSize);
  in.get(numChannels);
  in.get(numBrushes);
  if (count > 0x7fffffffu) fail_in(countPos, "Point count %u out of range", count);
  tmp.numPoints = int(count);
  tmp.stride = recordSize;
  read_channels(in, tmp, numChannels);
  DynArray<String> brushNames;
  brushNames.resize(numBrushes);
  for (String& s : brushNames) read_name(in, s);
  read_points(in, tmp, countPos);
  read_nodes(in, tmp);
  tmp.updateCommonChannelOffsets();
  remap_file_brushes(tmp, brushNames);
  adopt(*this, tmp);
}

namespace {

const char* node_problem(const PointCloud::Node& n, int numNodes) {
  if (n.name.len() > PCLOUD_MAX_NAME) return "Node name longer than 255 bytes";
  if (n.parent < -1 || n.parent >= numNodes || n.parent > 0x7fff) return "Node parent out of range";
  if (n.intParams.size() + n.floatParams.size() + n.stringParams.size() > PCLOUD_MAX_PARAMS)
    return "More than 255 parameters in a node";
  for (const auto& p : n.intParams)
    if (p.name.len() > PCLOUD_MAX_NAME) return "Parameter name longer than 255 bytes";
  for (const auto& p : n.floatParams)
    if (p.name.len() > PCLOUD_MAX_NAME) return "Parameter name longer than 255 bytes";
  for (const auto& p : n.stringParams) {
    if (p.name.len() > PCLOUD_MAX_NAME) return "Parameter name longer than 255 bytes";
    if (p.value.len() > PCLOUD_MAX_STRING) return "String parameter longer than 65535 bytes";
  }
  return nullptr;
}

// Global brush numbers in order of first use; `index` gives each its number in
// the file (-1: unused). Bytes past the global list get no number.
struct BrushCompaction {
  DynArray<int> index;
  DynArray<int> used;

  explicit BrushCompaction(const PointCloud& c) {
    if (c.brshCh < 0) return;
    index.resize(brush_names.size());
    for (int& i : index) i = -1;
    for (int i = 0; i < c.numPoints; i++) {
      int b = c.rec(i)[c.brshCh];
      if (b >= index.size() || index[b] >= 0) continue;
      index[b] = used.size();
      used.push(b);
    }
  }
  uint8_t map(int b) const { return b < index.size() && index[b] >= 0 ? uint8_t(index[b]) : 255; }
};

void write_records(OutputStream& out, const PointCloud& c, const BrushCompaction& bc) {
  if (bc.used.empty()) {
    out.write(c.data.data, c.data.size());
    return;
  }
  DynArray<uint8_t> copy(c.data);
  for (int i = 0; i < c.numPoints; i++) {
    uint8_t& b = copy.data[size_t(i) * c.stride + c.brshCh];
    b = bc.map(b);
  }
  out.write(copy.data, copy.size());
}

void write_node(OutputStream& out, const PointCloud::Node& n, bool root) {
  if (!root) {
    out.writeShortString(n.name, n.name.len());
    out.put(int16_t(n.parent));
    for (int r = 0; r < 4; r++) {
      float v[4];
      _mm_storeu_ps(v, n.matrix.r[r]);
      out.write(v, 12);
    }
  }
  out.put(uint8_t(n.intParams.size() + n.floatParams.size() + n.stringParams.size()));
  for (const auto& p : n.intParams) {
    out.put(uint8_t('i'));
    out.put(p.value);
    out.writeShortString(p.name, p.name.len());
  }
  for (const auto& p : n.floatParams) {
    out.put(uint8_t('f'));
    out.put(p.value);
    out.writeShortString(p.name, p.name.len());
  }
  for (const auto& p : n.stringParams) {
    out.put(uint8_t('s'));
    out.put(uint16_t(p.value.len()));
    out.write(p.value.ptr(), p.value.len());
    out.writeShortString(p.name, p.name.len());
  }
}

}  // namespace

const char* PointCloud::formatProblem() const {
  if (channels.size() > PCLOUD_MAX_CHANNELS) return "More than 255 channels";
  if (stride > PCLOUD_MAX_STRIDE) return "Point record longer than 65535 bytes";
  if (int64_t(data.size()) != int64_t(numPoints) * stride) return "Point data does not match the point count";
  for (const Channel& ch : channels)
    if (ch.offset < 0 || ch.offset >= stride || ch.offset + pcloud_channel_size(ch.id) > stride)
      return "Channel outside the point record";
  if (nodes.size() > PCLOUD_MAX_NODES) return "More than 65535 nodes";
  for (const Node& n : nodes)
    if (const char* p = node_problem(n, nodes.size())) return p;
  return nullptr;
}

void PointCloud::save(OutputStream& out) const {
  if (const char* p = formatProblem()) throw OutputStream::Exception(p, out.tell());
  BrushCompaction bc(*this);
  if (bc.used.size() > PCLOUD_MAX_BRUSHES) throw OutputStream::Exception("More than 255 brushes used", out.tell());
  for (int b : bc.used)
    if (brush_names[b].len() > PCLOUD_MAX_NAME) throw OutputStream::Exception("Brush name longer than 255 bytes", out.tell());
  out.put(PCLOUD_VERSION);
  out.put(uint32_t(numPoints));
  out.put(uint16_t(stride));
  out.put(uint8_t(channels.size()));
  out.put(uint8_t(bc.used.size()));
  for (const Channel& ch : channels) {
    out.put(ch.id);
    out.put(uint16_t(ch.offset));
  }
  for (int b : bc.used) out.writeShortString(brush_names[b], brush_names[b].len());
  write_records(out, *this, bc);
  out.put(uint16_t(nodes.size()));
  for (int i = 0; i < nodes.size(); i++) write_node(out, nodes[i], i == 0);
}
