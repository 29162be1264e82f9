/*
 * Runs a cycle of lock, append, unlock and draw over a ring of vertex buffers. After init, each
 * user calls start, appends through reserve and commit, and ends with flush(true). The asserts
 * allow one user at a time, and init and close just between users. Bound state such as shader and
 * texture is left to the caller and must hold until the last flush.
 */
#include "dynVB.h"

#include "d3d_render.h"
#include "misc/qy_fatal.h"

DynVBWriter common_vb_writer;

void DynVBWriter::init(int size, int n) {
  ASSERT(!startPtr);
  for (VBuffer* b : vbufs) release_vbuf(b);
  vbufs.clear();
  vbSize = size;
  vbufs.resize(n);
  for (VBuffer*& b : vbufs) {
    b = create_vbuf(size, 0);
    if (!b) fatal("can't create dynamic VB of size %d", size);
  }
  cur = 0;
  startPtr = writePos = nullptr;
  renderFunc = nullptr;
  count = 0;
}

// Discarding lock of the whole current buffer.
static uint8_t* lock_current(DynVBWriter& w) {
  uint8_t* p = static_cast<uint8_t*>(lock_vbuf(w.vbufs[w.cur], 0, 0));
  w.startPtr = w.writePos = p;
  return p;
}

void DynVBWriter::start(DynVBRenderFunc func, int arg, int stream_, int stride_) {
  ASSERT(!startPtr);
  ASSERT(!vbufs.empty());
  stream = stream_;
  stride = stride_;
  lock_current(*this);
  ASSERT(startPtr);
  renderFunc = func;
  renderArg = arg;
  count = 0;
}

// With nothing counted, flush(false) keeps the current buffer, so a single item must never be
// larger than vbSize.
void DynVBWriter::flush(bool final) {
  if (!final && count <= 0) return;
  if (final && !startPtr) return;
  ASSERT(startPtr && renderFunc);
  unlock_vbuf(vbufs[cur]);
  writePos = startPtr = nullptr;
  if (count > 0) {
    set_vbuf(stream, vbufs[cur], 0, stride);
    renderFunc(count, renderArg);
    // The ring moves on after a draw alone; an unused buffer is locked again by the next start.
    cur = (cur + 1) % vbufs.size();
  }
  count = 0;
  if (final) {
    renderFunc = nullptr;
    return;
  }
  lock_current(*this);
  ASSERT(startPtr);
}

void DynVBWriter::close() {
  ASSERT(!startPtr);
  for (VBuffer* b : vbufs) release_vbuf(b);
  vbufs.clear();
}

// The count is in primitives, so a caller commits 2 for a quad of two triangles.
void dyn_vb_draw_prim(int count, int primType) { draw_prim(D3DPRIMITIVETYPE(primType), 0, count); }

// The vertex count fills all 16 high bits (up to 65,500 for a point-cloud
// chunk), so the argument is read as unsigned.
void dyn_vb_draw_instanced(int count, int arg) {
  set_instancing(count);
  // An arg of 24 << 16 | 12 draws a model of 24 vertices and 12 triangles.
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, int(uint32_t(arg) >> 16), 0, arg & 0xFFFF);
}

// The argument order is the reverse of DynVBWriter::init, which takes the size first.
void init_common_vb_writer(int numBuffers, int bufferBytes) { common_vb_writer.init(bufferBytes, numBuffers); }

void close_common_vb_writer() { common_vb_writer.close(); }
