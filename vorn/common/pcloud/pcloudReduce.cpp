// Reduction to a coarser point size: every point gets a merge ball around its
// inner position, and a point whose ball overlaps an earlier representative's
// joins that representative's group. Representatives sit in a grid of cells 8
// merge radii wide (so a ball spans at most two cells per axis), keyed by three
// 20-bit cell coordinates in one hash table that keeps each cell's
// representatives in insertion order. Groups are numbered in representative
// order and each group's members chained in point order, so a group's first
// member is its representative. Only representatives keep their balls (the
// others are recomputed while merging): fresh memory costs a page fault per
// page on first touch, which at 10^4 points outweighed the search itself.
#include <cfloat>
#include <cstring>

#include "misc/qy_log.h"
#include "misc/qy_profiler.h"
#include "misc/qy_rounding.h"
#include "misc/qy_time.h"
#include "pcloud.h"

namespace {

// Floor of a cell coordinate as round-to-nearest of v - 0.49999991.
int cell_floor(float v) { return int_round(v - INT_FLOOR4_BIAS); }

uint64_t cell_key(int x, int y, int z) {
  return (uint64_t(x & 0xFFFFF) << 40) | (uint64_t(y & 0xFFFFF) << 20) | uint64_t(z & 0xFFFFF);
}

struct MergeBall {
  float q[3];  // inner position
  float r;     // merge radius
};

// The cells of a ball: lo and lo + 1 on an axis when span is 1. A ball spans
// at most two cells per axis; only non-finite input could claim more, and it
// keeps its first cell.
struct CellRange {
  int lo[3], span[3];
  int cell(int a, int d) const { return int(uint32_t(lo[a]) + uint32_t(d)); }
};

CellRange cells_of(const MergeBall& b, float g) {
  CellRange c;
  for (int a = 0; a < 3; a++) {
    c.lo[a] = cell_floor((b.q[a] - b.r) / g);
    int64_t hi = cell_floor((b.q[a] + b.r) / g);
    c.span[a] = hi - c.lo[a] == 1 ? 1 : 0;
  }
  return c;
}

bool overlaps(const MergeBall& a, const MergeBall& b) {
  float dx = a.q[0] - b.q[0], dy = a.q[1] - b.q[1], dz = a.q[2] - b.q[2];
  float s = a.r + b.r;
  return s * s > dx * dx + dy * dy + dz * dz;
}

// Open-addressed table from cell key to the cell's representatives, kept in
// insertion order as the ordered multimap would keep equal keys.
class CellMap {
 public:
  explicit CellMap(int reps);
  void add(uint64_t key, int rep);
  int first(uint64_t key) const { return heads[slot(key)]; }  // -1 when the cell is empty
  int rep(int link) const { return links[link].rep; }
  int next(int link) const { return links[link].next; }

 private:
  struct Link {
    int rep, next;
  };
  DynArray<uint64_t> keys;
  DynArray<int> heads, tails;  // a head of -1 marks a free slot
  DynArray<Link> links;
  int used = 0;
  int slot(uint64_t key) const;
  void grow();
};

// Small to start: a cloud has far fewer occupied cells than points, and fresh
// memory costs a page fault per page on first touch. The links get room for
// one per possible representative up front: reserved pages are only touched
// as they fill, and pushing never copies.
CellMap::CellMap(int reps) {
  links.reserve(reps);
  int cap = 64;
  keys.resize(cap);
  heads.resize(cap);
  tails.resize(cap);
  for (int& h : heads) h = -1;
}

int CellMap::slot(uint64_t key) const {
  uint64_t h = (key ^ (key >> 29)) * 0x9E3779B97F4A7C15ull;
  uint32_t mask = uint32_t(keys.size() - 1), i = uint32_t(h >> 40) & mask;
  while (heads[int(i)] >= 0 && keys[int(i)] != key) i = (i + 1) & mask;
  return int(i);
}

void CellMap::add(uint64_t key, int rep) {
  if (2 * (used + 1) > keys.size()) grow();
  int s = slot(key), link = links.size();
  links.push({rep, -1});
  if (heads[s] < 0) {
    keys[s] = key;
    heads[s] = link;
    used++;
  } else {
    links[tails[s]].next = link;
  }
  tails[s] = link;
}

// The old slots move out rather than being copied: a copy would touch fresh pages.
void CellMap::grow() {
  DynArray<uint64_t> oldKeys;
  DynArray<int> oldHeads, oldTails;
  oldKeys.swapWith(keys);
  oldHeads.swapWith(heads);
  oldTails.swapWith(tails);
  int cap = oldKeys.size() * 2;
  keys.resize(cap);
  heads.resize(cap);
  tails.resize(cap);
  for (int& h : heads) h = -1;
  for (int i = 0; i < oldKeys.size(); i++) {
    if (oldHeads[i] < 0) continue;
    int s = slot(oldKeys[i]);
    keys[s] = oldKeys[i];
    heads[s] = oldHeads[i];
    tails[s] = oldTails[i];
  }
}

int find_representative(const CellMap& grid, const DynArray<MergeBall>& reps, const MergeBall& b,
                        const CellRange& c) {
  for (int x = 0; x <= c.span[0]; x++)
    for (int y = 0; y <= c.span[1]; y++)
      for (int z = 0; z <= c.span[2]; z++)
        for (int l = grid.first(cell_key(c.cell(0, x), c.cell(1, y), c.cell(2, z))); l >= 0; l = grid.next(l))
          if (overlaps(b, reps[grid.rep(l)])) return grid.rep(l);
  return -1;
}

void insert_cells(CellMap& grid, int g, const CellRange& c) {
  for (int x = 0; x <= c.span[0]; x++)
    for (int y = 0; y <= c.span[1]; y++)
      for (int z = 0; z <= c.span[2]; z++) grid.add(cell_key(c.cell(0, x), c.cell(1, y), c.cell(2, z)), g);
}

// Each point's merge ball, the same floats whenever it is asked for.
struct BallMaker {
  const PointCloud& c;
  float x, sparsity;

  float radius(int i) const { return scaled(i) * sparsity * 0.4f; }
  MergeBall ball(int i) const;

 private:
  float scaled(int i) const {
    float size = c.sizeOf(i);
    return size > x ? size : x;
  }
};

MergeBall BallMaker::ball(int i) const {
  float s = scaled(i);
  float thik = c.thikCh >= 0 ? c.readF(i, c.thikCh) : FLT_MAX;
  float half = s * 0.5f, move = half < thik ? half : thik;
  float p[4], n[4];
  _mm_storeu_ps(p, c.position(i));
  _mm_storeu_ps(n, unpack_normal(c.readU(i, c.normCh)));
  MergeBall b;
  b.r = s * sparsity * 0.4f;
  for (int a = 0; a < 3; a++) b.q[a] = p[a] - move * n[a];
  return b;
}

// Members of each group, in point order: head[g] is the group's
// representative and next[i] the member after point i (-1 at the end).
struct Groups {
  DynArray<int> head;
  DynArray<int> next;
};

// Each point's group number (its representative's, numbered in point order)
// and the number of groups; a largest radius of 0 merges nothing.
int assign_groups(const BallMaker& bm, int n, DynArray<int>& group) {
  float rmax = 0;
  for (int i = 0; i < n; i++) {
    float r = bm.radius(i);
    if (r > rmax) rmax = r;
  }
  group.resize(n);
  if (!(rmax > 0)) {
    for (int i = 0; i < n; i++) group[i] = i;
    return n;
  }
  float g = 8 * rmax;
  CellMap grid(n);
  DynArray<MergeBall> reps;
  reps.reserve(n);  // untouched beyond the representatives found
  for (int i = 0; i < n; i++) {
    MergeBall b = bm.ball(i);
    CellRange c = cells_of(b, g);
    group[i] = find_representative(grid, reps, b, c);
    if (group[i] < 0) {
      group[i] = reps.size();
      insert_cells(grid, reps.size(), c);
      reps.push(b);
    }
  }
  return reps.size();
}

// Chains each group's members, turning the group numbers into next links in
// place: walking backwards, a point's link is the group's latest member seen.
void chain_groups(DynArray<int>& group, int groups, Groups& out) {
  out.head.resize(groups);
  for (int& h : out.head) h = -1;
  for (int i = group.size() - 1; i >= 0; i--) {
    int g = group[i];
    group[i] = out.head[g];
    out.head[g] = i;
  }
  out.next.swapWith(group);
}

void warn_unknown_channels(const PointCloud& c) {
  for (const PointCloud::Channel& ch : c.channels) {
    uint32_t id = ch.id;
    if (id == CH_posi || id == CH_size || id == CH_norm || id == CH_colr || id == CH_thik || id == CH_brsh ||
        id == CH_glos || id == CH_glow)
      continue;
    debug("WARNING: don't know how to reduce channel '%.4s' in %s", reinterpret_cast<const char*>(&id),
          c.name.ptr());
  }
}

uint8_t unit_byte(float v) {
  v = v < 0 ? 0 : v > 1 ? 1 : v;
  return uint8_t(int_round(v * 255));
}

struct GroupMerge {
  const PointCloud& src;
  const BallMaker& bm;
  const DynArray<int>& next;

  void merge(int head, PointCloud& dst, int out) const;
  void mergeColours(int head, int n, PointCloud& dst, int out) const;
};

void GroupMerge::merge(int head, PointCloud& dst, int out) const {
  memcpy(dst.rec(out), src.rec(head), size_t(src.stride));
  float sum[3] = {0, 0, 0}, size = bm.x;
  int n = 0;
  for (int m = head; m >= 0; m = next[m], n++) {
    MergeBall b = bm.ball(m);
    for (int a = 0; a < 3; a++) sum[a] += b.q[a];
    float s = src.sizeOf(m);
    if (s > size) size = s;
  }
  float p[3] = {sum[0] / float(n), sum[1] / float(n), sum[2] / float(n)};
  memcpy(dst.rec(out) + src.posiCh, p, 12);
  dst.writeF(out, src.sizeCh, size);
  if (n >= 2) mergeColours(head, n, dst, out);
}

void GroupMerge::mergeColours(int head, int n, PointCloud& dst, int out) const {
  float col[4] = {}, nrm[4] = {}, thik = 0, glos = 0, glow = 0;
  for (int m = head; m >= 0; m = next[m]) {
    const uint8_t* r = src.rec(m);
    for (int b = 0; b < 4; b++) {
      if (src.colrCh >= 0) col[b] += float(r[src.colrCh + b]) / 255.0f;
      nrm[b] += float(r[src.normCh + b]) / 255.0f * 2.0f - 1.0f;
    }
    if (src.thikCh >= 0) thik += src.readF(m, src.thikCh);
    if (src.glosCh >= 0) glos += r[src.glosCh];
    if (src.glowCh >= 0) glow += r[src.glowCh];
  }
  uint8_t* o = dst.rec(out);
  for (int b = 0; b < 4; b++) {
    if (src.colrCh >= 0) o[src.colrCh + b] = unit_byte(col[b] / float(n));
    o[src.normCh + b] = unit_byte(nrm[b] / float(n) * 0.5f + 0.5f);
  }
  if (src.thikCh >= 0) dst.writeF(out, src.thikCh, thik / float(n));
  if (src.glosCh >= 0) o[src.glosCh] = uint8_t(int_round(glos / float(n)));
  if (src.glowCh >= 0) o[src.glowCh] = uint8_t(int_round(glow / float(n)));
}

}  // namespace

PointCloud* PointCloud::reduce(float x) const {
  ProfilerBlock block("PointCloud::reduce", 0);
  int64_t start = get_ref_time();
  ASSERT(posiCh>=0);
  ASSERT(sizeCh>=0);
  ASSERT(normCh>=0);
  warn_unknown_channels(*this);
  BallMaker bm{*this, x, getFloat(0, "sparsity", 1)};
  DynArray<int> group;
  int groupCount = assign_groups(bm, numPoints, group);
  Groups groups;
  chain_groups(group, groupCount, groups);
  int count = groups.head.size();
  auto* out = new PointCloud;
  out->channels = channels;
  out->stride = stride;
  out->nodes = nodes;
  out->name = name;
  out->numPoints = count;
  out->data.resize(count * stride);
  out->updateCommonChannelOffsets();
  GroupMerge gm{*this, bm, groups.next};
  for (int g = 0; g < count; g++) gm.merge(groups.head[g], *out, g);
  debug("reduce in %d ms (%d -> %d)", get_time_msec(get_ref_time() - start), numPoints, count);
  return out;
}
