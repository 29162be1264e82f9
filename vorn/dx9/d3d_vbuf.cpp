// The vertex- and index-buffer tables, stream bindings and instancing. Buffers
// are write-only and in the default pool; a dynamic buffer is discarded by
// every lock, so its writer refills whatever range it locks.
#include <thread>

#include "d3d_device.h"
#include "misc/qy_fatal.h"
#include "mtask/multiTask.h"

// Pairs fixed records with Direct3D buffers and binds them to the device. BUF_STATIC in a record's
// flags decides both how its buffer is created and how each lock behaves, so the flags must not
// change while the buffer lives. A writer creates, locks, fills and unlocks a buffer, then binds
// it; bindings and instancing stay on the device until they are set again.
VBuffer vbuf_table[MAX_BUFFERS];
IBuffer ibuf_table[MAX_BUFFERS];

template <class B>
static B* find_free_buffer(B (&table)[MAX_BUFFERS], const char* kind) {
  for (B& b : table)
    if (!b.used) return &b;
  debug("reached MAX_BUFFERS for %s", kind);
  return nullptr;
}

static DWORD buffer_usage(int flags) {
  return (flags & BUF_STATIC) ? D3DUSAGE_WRITEONLY : D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
}

// Discard is valid only on buffers created with D3DUSAGE_DYNAMIC, so this test has to agree with
// buffer_usage. A static lock keeps the bytes outside the range being written.
static DWORD lock_flags(int flags) {
  return (flags & BUF_STATIC) ? D3DLOCK_NOSYSLOCK : D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
}

VBuffer* create_vbuf(int bytes, int flags) {
  ASSERT(d3d);
  VBuffer* b = find_free_buffer(vbuf_table, "VB");
  if (!b) return nullptr;
  *b = {nullptr, bytes, flags, false};
  if (std::this_thread::get_id() != main_thread_id) debug("WARNING: creating VB from non-main thread");
  HRESULT hr = d3d->CreateVertexBuffer(UINT(bytes), buffer_usage(flags), 0, D3DPOOL_DEFAULT, &b->buf, nullptr);
  if (FAILED(hr)) {
    debug("error creating VB (code 0x%08X)", unsigned(hr));
    b->buf = nullptr;
    return nullptr;
  }
  b->used = true;
  return b;
}

// The size is kept in bytes, two per 16-bit index: 6 indices make 12 bytes.
IBuffer* create_ibuf(int indexCount, int flags) {
  ASSERT(d3d);
  IBuffer* b = find_free_buffer(ibuf_table, "IB");
  if (!b) return nullptr;
  *b = {nullptr, indexCount * 2, flags, false};
  HRESULT hr =
      d3d->CreateIndexBuffer(UINT(b->size), buffer_usage(flags), D3DFMT_INDEX16, D3DPOOL_DEFAULT, &b->buf, nullptr);
  if (FAILED(hr)) {
    debug("error creating IB (code 0x%08X)", unsigned(hr));
    b->buf = nullptr;
    return nullptr;
  }
  b->used = true;
  return b;
}

template <class B>
static void release_buffer(B* b) {
  if (!b) return;
  if (b->buf) b->buf->Release();
  b->buf = nullptr;
  b->used = false;
}

void release_vbuf(VBuffer* b) { release_buffer(b); }
void release_ibuf(IBuffer* b) { release_buffer(b); }

void* lock_vbuf(VBuffer* b, int offset, int size) {
  if (!b || !b->buf) return nullptr;
  void* data = nullptr;
  HRESULT hr = b->buf->Lock(UINT(offset), UINT(size), &data, lock_flags(b->flags));
  if (FAILED(hr)) {
    debug("error locking VB (code 0x%08X)", unsigned(hr));
    return nullptr;
  }
  if (!data) debug("NULL ptr after locking VB (code 0x%08X)", unsigned(hr));
  return data;
}

// Offset and size are in bytes, not indices: to start at index 100, pass 200.
void* lock_ibuf(IBuffer* b, int offset, int size) {
  if (!b || !b->buf) return nullptr;
  void* data = nullptr;
  return SUCCEEDED(b->buf->Lock(UINT(offset), UINT(size), &data, lock_flags(b->flags))) ? data : nullptr;
}

void unlock_vbuf(VBuffer* b) {
  if (b && b->buf) b->buf->Unlock();
}

void unlock_ibuf(IBuffer* b) {
  if (b && b->buf) b->buf->Unlock();
}

void set_vbuf(int stream, VBuffer* b, int offset, int stride) {
  d3d->SetStreamSource(UINT(stream), b ? b->buf : nullptr, UINT(offset), UINT(stride));
}

void set_ibuf(IBuffer* b) { d3d->SetIndices(b ? b->buf : nullptr); }

// Stream 0 holds the indexed geometry, repeated once per instance; stream 1 holds the instance
// data and advances one element per instance. With 50 instances, stream 1 supplies 50 elements.
// The frequencies persist, so an ordinary draw afterwards needs a call with 0 to put both back to
// 1.
void set_instancing(int instances) {
  if (instances <= 0) {
    d3d->SetStreamSourceFreq(0, 1);
    d3d->SetStreamSourceFreq(1, 1);
    return;
  }
  if (FAILED(d3d->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | UINT(instances))) ||
      FAILED(d3d->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1)))
    fatal("failed SetStreamSourceFreq");
}

// Drops the references the device holds to bound buffers, which would otherwise outlive the
// release of their records.
void unbind_buffers() {
  d3d->SetIndices(nullptr);
  for (UINT stream = 0; stream < 16; stream++) d3d->SetStreamSource(stream, nullptr, 0, 0);
}

void release_all_buffers() {
  for (VBuffer& b : vbuf_table) release_vbuf(&b);
  for (IBuffer& b : ibuf_table) release_ibuf(&b);
}
