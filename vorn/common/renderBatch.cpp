/*
 * Collects 2D elements in an arena and replays them through the shared vertex writer. add reserves
 * an element and links it into a group, render copies each group's vertices between its state's
 * begin and end, and clear drops it all for the next round. Groups point into the arena, so the
 * two are emptied together. A group keeps only a pointer to its state, so the state must live
 * until render, and its shader and texture count as they are then, not as they were at add.
 */
#include "renderBatch.h"

#include <cstring>

#include "d3d_render.h"
#include "d3d_tables.h"
#include "dynVB.h"
#include "misc/qy_fatal.h"

StdRenderBatchState crosshair_state(nullptr, nullptr, 0, nullptr);
StdRenderBatchState map_state(nullptr, nullptr, 0, nullptr);
RenderBatch gui_batch;

// Leaves stride as it was.
void BaseRenderBatchState::reset() {
  shader = nullptr;
  vdecl = nullptr;
  texture = nullptr;
}

void BaseRenderBatchState::begin(const BaseRenderBatchState* prev) {
  if (!prev || prev->shader != shader) set_shader(shader);
  if (!prev || prev->vdecl != vdecl) set_vdecl(vdecl);
  if (!prev || prev->texture != texture) set_texture(0, texture);
}

void BaseRenderBatchState::end() { common_vb_writer.flush(true); }

void StdRenderBatchState::begin(const BaseRenderBatchState* prev) {
  BaseRenderBatchState::begin(prev);
  common_vb_writer.start(dyn_vb_draw_prim, D3DPT_TRIANGLELIST, 0, stride);
}

RenderBatch::RenderBatch(unsigned blockSize) : arena(int(blockSize), int(blockSize)) {}

RenderBatch::~RenderBatch() {
  groups.clear();
  arena.freeAll();
}

static BatchRect rect_union(const BatchRect& a, const BatchRect& b) {
  return {a.x0 < b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 > b.x1 ? a.x1 : b.x1,
          a.y1 > b.y1 ? a.y1 : b.y1};
}

static bool overlaps_any(const RenderBatch::Group& g, const BatchRect& r) {
  // A group's rect is a union and can cover gaps between its elements, so a hit on it is confirmed
  // here element by element.
  for (const RenderBatch::Element* e = g.first; e; e = e->next)
    if (batch_rects_overlap(r, e->rect)) return true;
  return false;
}

// Newest group first: the element joins the nearest group of its state unless
// an element of another state in between overlaps it.
bool RenderBatch::joinGroup(BaseRenderBatchState* state, Element* e) {
  // Say state A has a group at x 0 to 10 and state B a newer one at x 20 to 30, all on the same
  // rows. An A element at x 5 to 15 misses B and joins A's group; one at x 15 to 25 hits B, so
  // joining would draw it under B, and the result is false.
  for (int i = groups.size() - 1; i >= 0; i--) {
    Group& g = groups[i];
    if (g.state == state) {
      g.rect = rect_union(g.rect, e->rect);
      // Appending at the tail keeps the order of adding within the group, so overlaps inside it
      // need no test.
      g.last->next = e;
      g.last = e;
      return true;
    }
    if (batch_rects_overlap(e->rect, g.rect) && overlaps_any(g, e->rect)) return false;
  }
  return false;
}

void* RenderBatch::add(BaseRenderBatchState* state, const BatchRect& rect, int bytes, int primCount) {
  ASSERT(bytes>=0);
  // The vertices follow the header in the same block, and kHeader is rounded up to a multiple of
  // 16.
  Element* ne = static_cast<Element*>(arena.alloc(kHeader + bytes, 4));
  ASSERT(ne);
  *ne = {rect, bytes, primCount, nullptr};
  if (!joinGroup(state, ne)) groups.push({rect, state, ne, ne});
  return ne->vertices();
}

static void write_element(RenderBatch::Element* e) {
  DynVBWriter& w = common_vb_writer;
  // An element is never split over two flushes. If it doesn't fit behind what is already written,
  // that is flushed first; if it still doesn't fit, the buffer is too small for it.
  if (w.bytesWritten() + e->bytes > w.vbSize) {
    w.flush(false);
    if (w.bytesWritten() + e->bytes > w.vbSize) fatal("batch vertex buffer is not large enough");
  }
  memcpy(w.writePos, e->vertices(), size_t(e->bytes));
  w.commit(e->bytes, e->primCount);
}

void RenderBatch::render() {
  // Null makes the first group bind its shader, declaration and texture whatever was set before.
  // The batch is not emptied here, so it can be rendered again until clear.
  BaseRenderBatchState* prev = nullptr;
  for (Group& g : groups) {
    g.state->begin(prev);
    for (Element* e = g.first; e; e = e->next) write_element(e);
    g.state->end();
    prev = g.state;
  }
}

void RenderBatch::clear() {
  groups.resize(0);
  arena.reset();
}
