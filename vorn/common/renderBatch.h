// Retained 2D drawing. A RenderBatch collects elements (a screen rectangle, a
// render state, a block of finished vertices) during a frame and draws them
// later in painter's order. An element joins the newest group of its state
// unless an element of another state added in between overlaps it; groups are
// drawn in order, each between its state's begin and end, so shader,
// declaration and texture change at most once per group.
#pragma once

#include "cont/accumAlloc.h"
#include "cont/qy_dynArray.h"
#include "d3d9.h"

struct Shader;
struct Texture;

// Binds a shader, a declaration and a texture, only what differs from the
// state drawn before it, and starts and ends the common writer.
class BaseRenderBatchState {
 public:
  Shader* shader;
  IDirect3DVertexDeclaration9* vdecl;
  int stride;
  Texture* texture;

  BaseRenderBatchState(Shader* s, IDirect3DVertexDeclaration9* d, int stride_, Texture* t)
      : shader(s), vdecl(d), stride(stride_), texture(t) {}
  // Virtuals in the family's slot order; no class overrides reset.
  virtual ~BaseRenderBatchState() = default;
  virtual void reset();
  // prev: the state of the group drawn just before, null for the first.
  virtual void begin(const BaseRenderBatchState* prev);
  virtual void end();
};

// Starts the common writer for triangle lists with the state's stride.
class StdRenderBatchState : public BaseRenderBatchState {
 public:
  using BaseRenderBatchState::BaseRenderBatchState;
  void begin(const BaseRenderBatchState* prev) override;
};

class DistFontBatchState : public StdRenderBatchState {
 public:
  using StdRenderBatchState::StdRenderBatchState;
};

extern StdRenderBatchState crosshair_state, map_state;

struct BatchRect {
  float x0, y0, x1, y1;
};

// N overlaps an earlier R: an element starting exactly on R's right or top
// edge counts, one ending exactly on its left or bottom edge does not.
inline bool batch_rects_overlap(const BatchRect& n, const BatchRect& r) {
  return n.x0 <= r.x1 && n.y0 <= r.y1 && n.x1 > r.x0 && n.y1 > r.y0;
}

class RenderBatch {
 public:
  struct Element {
    BatchRect rect;
    int bytes;
    int primCount;
    Element* next;  // next element of the same group
    uint8_t* vertices() { return reinterpret_cast<uint8_t*>(this) + kHeader; }
  };
  static constexpr int kHeader = (int(sizeof(Element)) + 15) & ~15;

  struct Group {
    BatchRect rect;  // union of its elements' rects
    BaseRenderBatchState* state;
    Element* first;
    Element* last;
  };

  AccumAlloc arena;
  DynArray<Group> groups;

  explicit RenderBatch(unsigned blockSize = 32768);
  ~RenderBatch();
  RenderBatch(const RenderBatch&) = delete;
  RenderBatch& operator=(const RenderBatch&) = delete;

  // Vertex memory of `bytes` bytes that the caller fills before `render`.
  void* add(BaseRenderBatchState* state, const BatchRect& rect, int bytes, int primCount);
  void render();
  void clear();

 private:
  bool joinGroup(BaseRenderBatchState* state, Element* e);
};

extern RenderBatch gui_batch;
