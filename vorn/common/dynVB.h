// The streaming writer behind almost all non-mesh drawing: a ring of dynamic
// vertex buffers. A caller starts it with a render callback, appends items
// straight into the locked buffer (`append`) and counts them; whenever an item
// would not fit, and at the end, the buffer is unlocked, bound and drawn, and
// writing moves on to the next buffer of the ring so the driver can keep the
// earlier ones in flight. Main thread only.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "d3d_tables.h"

typedef void (*DynVBRenderFunc)(int count, int arg);

struct DynVBWriter {
  uint8_t* writePos = nullptr;  // null when not writing
  int count = 0;                // items appended since the last draw
  uint8_t* startPtr = nullptr;  // non-null exactly while started
  DynArray<VBuffer*> vbufs;
  int vbSize = 0;
  DynVBRenderFunc renderFunc = nullptr;  // null when not started
  int renderArg = 0;
  int stream = 0;
  int stride = 0;
  int cur = 0;  // index in vbufs of the buffer being written

  void init(int size, int n);
  void start(DynVBRenderFunc func, int arg, int stream, int stride);
  void flush(bool final);
  void close();

  int bytesWritten() const { return int(writePos - startPtr); }
  // Room for `bytes` more bytes, flushing into the next buffer when needed; the
  // caller writes them at writePos and then calls `commit`.
  uint8_t* reserve(int bytes) {
    if (bytesWritten() + bytes > vbSize) flush(false);
    return writePos;
  }
  void commit(int bytes, int items) {
    writePos += bytes;
    count += items;
  }
};

extern DynVBWriter common_vb_writer;

// Render callbacks.
void dyn_vb_draw_prim(int count, int primType);
// arg: vertex count of the model << 16 | its primitive count, both unsigned 16-bit.
void dyn_vb_draw_instanced(int count, int arg);

void init_common_vb_writer(int numBuffers, int bufferBytes);
void close_common_vb_writer();
