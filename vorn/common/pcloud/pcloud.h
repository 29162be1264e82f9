// Point clouds: the model format of the whole game.
//
// A cloud is one contiguous byte array of fixed-size point records plus a list
// of channels giving each field's four-letter id and byte offset, so every pass
// walks `data` with a fixed stride and cached offsets instead of per-point
// objects. A small tree of named nodes carries transforms and free-form
// parameters; node 0's parameters are the cloud's own ("sparsity", "length").
//
// Clouds are shared by name through the registry below, with reference counts;
// republishing or reloading a name changes the registered object in place, so
// the models and colliders that point to it stay valid.
//
// Locking: `pcloud_registry_mutex` guards the registry list, every reference
// count of a cloud and every change of a registered cloud's content (publish,
// reload, brush remap). The point-cloud model classes take it before their own
// mutex when they read clouds to rebuild models, so the one order is
// registry mutex -> class mutex; nothing takes them the other way round.
#pragma once

#include <cstdint>
#include <mutex>

#include "cont/qy_dynArray.h"
#include "cont/qy_genSlice.h"
#include "cont/qy_string.h"
#include "misc/qy_matrix.h"
#include "misc/qy_streams.h"

struct BallCollider;

// Four letters in reading order as the little-endian word they are stored as.
constexpr uint32_t fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

constexpr uint32_t PCLOUD_VERSION = 0x16020800;

// The channels the system interprets, with their sizes; every other id is
// carried along as opaque bytes.
#define PCLOUD_COMMON_CHANNELS(X) \
  X(posi, 12)                     \
  X(norm, 4)                      \
  X(colr, 4)                      \
  X(size, 4)                      \
  X(thik, 4)                      \
  X(brsh, 1)                      \
  X(glos, 1)                      \
  X(glow, 1)

#define PCLOUD_ID(n, bytes) constexpr uint32_t CH_##n = fourcc(#n);
PCLOUD_COMMON_CHANNELS(PCLOUD_ID)
#undef PCLOUD_ID

// Bytes of a common channel; 0 for any other id.
int pcloud_channel_size(uint32_t id);

// What the file format can hold; `save` refuses clouds beyond these.
enum : int {
  PCLOUD_MAX_CHANNELS = 255,
  PCLOUD_MAX_BRUSHES = 255,
  PCLOUD_MAX_NODES = 65535,
  PCLOUD_MAX_PARAMS = 255,
  PCLOUD_MAX_NAME = 255,
  PCLOUD_MAX_STRING = 65535,
  PCLOUD_MAX_STRIDE = 65535,
};

class PointCloud {
 public:
  struct Channel {
    uint32_t id;
    int offset;  // inside a record; offset + the channel's size <= stride
  };
  struct IntParam {
    String name;
    int value;
  };
  struct FloatParam {
    String name;
    float value;
  };
  struct StringParam {
    String name;
    String value;
  };
  struct Node {
    String name;
    int parent = -1;  // an earlier or later node, -1 for none; chains end in -1
    Matrix44 matrix;  // local transform, row 3 the translation
    DynArray<IntParam> intParams;
    DynArray<FloatParam> floatParams;
    DynArray<StringParam> stringParams;
  };

  DynArray<uint8_t> data;  // numPoints x stride bytes, record i at i x stride
  DynArray<Channel> channels;
  int numPoints = 0;
  int stride = 0;
  // Cached offsets of the common channels, -1 when absent.
  int posiCh = -1, normCh = -1, colrCh = -1, sizeCh = -1, thikCh = -1, brshCh = -1, glosCh = -1, glowCh = -1;
  DynArray<Node> nodes;  // node 0 is the root
  String name;           // registry key; empty for unregistered clouds
  String path;           // native path of the file it was read from
  int refCount = 1;      // changed only under pcloud_registry_mutex
  int64_t modTime = -1;
  BallCollider* collider = nullptr;  // cached by the game-object world; never freed here

  PointCloud() = default;
  ~PointCloud() { clear(); }
  PointCloud(const PointCloud&) = delete;
  PointCloud& operator=(const PointCloud&) = delete;

  static void* operator new(size_t bytes);
  static void operator delete(void* p);

  void clear();
  void clone(const PointCloud& src);
  int addChannel(uint32_t id, int size);
  void updateCommonChannelOffsets();
  int getChannel(uint32_t id) const;
  int getNode(const char* name) const;
  float getFloat(int node, const char* name, float def) const;
  void remapBrushes(const GenSlice<int>& map, int def);

  // Replaces the content; on any exception the cloud keeps what it held.
  void load(InputStream& in);
  // Refuses, before writing a byte, a cloud the format cannot hold.
  void save(OutputStream& out) const;

  // Processing passes.
  __m128 calcBoundingSphere(float sizeFactor) const;
  float calcMinPointSize() const;
  Matrix44 calcNodeWtm(int node) const;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"  // a ball array holds plain 16-byte vectors
  void getBalls(DynArray<__m128>& out) const;
#pragma GCC diagnostic pop
  void computeThickness();
  PointCloud* reduce(float pointSize) const;

  // Record accessors over the cached offsets.
  uint8_t* rec(int i) { return data.data + size_t(i) * size_t(stride); }
  const uint8_t* rec(int i) const { return data.data + size_t(i) * size_t(stride); }
  __m128 position(int i) const;
  float sizeOf(int i) const { return readF(i, sizeCh); }
  float readF(int i, int ch) const;
  uint32_t readU(int i, int ch) const;
  void writeF(int i, int ch, float v);
  void writeU(int i, int ch, uint32_t v);

  // The first reason the format cannot hold this cloud, or null.
  const char* formatProblem() const;
};

// A packed normal's x, y, z (bits 16-23, 8-15, 0-7) as byte / 255 x 2 - 1, w 0.
__m128 unpack_normal(uint32_t n);

extern DynArray<PointCloud*> pcloud_registry;
extern std::mutex pcloud_registry_mutex;

PointCloud* get_pcloud(const char* name, bool mustLoad);
PointCloud* load_pcloud(const char* name, bool mustLoad);
PointCloud* set_pcloud(const char* name, PointCloud* cloud);
void free_pcloud(PointCloud* cloud);
void free_all_pclouds();
void reload_pclouds(bool force);
void remap_pcloud_brushes(const GenSlice<int>& map, int def);
// One more holder of a cloud the caller already holds.
void add_pcloud_ref(PointCloud* cloud);

// Queues the models built from a cloud (all models for null) for rebuilding;
// the instanced renderers provide it.
void rebuild_pcloud_models(PointCloud* cloud);
