// Vertex and index buffers. A static buffer keeps a system-memory copy that
// locks hand out, and the last unlock uploads what was written. A dynamic
// buffer is refilled every frame, so its locks map the GL buffer itself and
// the writer's bytes land in it with no second copy; a DISCARD lock
// invalidates the old contents instead of waiting for draws that still read
// them.
#include <cstring>

#include "device_state.h"
#include "gl.h"
#include "misc/qy_heap.h"

namespace {

// False when the heap cannot hold the system-memory copy.
template <class B>
bool is_dynamic(const B* b) {
  return b->desc.Usage & D3DUSAGE_DYNAMIC;
}

// Both kinds start zeroed; only a static buffer keeps the copy.
template <class B>
bool init_buffer(B* b, IDirect3DDevice9Ex* dev, UINT length) {
  b->device = dev;
  uint8_t* zeros = static_cast<uint8_t*>(dlmalloc(length));
  if (!zeros) return false;
  memset(zeros, 0, length);
  glCreateBuffers(1, &b->glBuffer);
  glNamedBufferData(b->glBuffer, length, zeros, is_dynamic(b) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  if (is_dynamic(b))
    dlfree(zeros);
  else
    b->shadow = zeros;
  return true;
}

template <class B>
HRESULT finish_buffer(B* b, IDirect3DDevice9Ex* dev, UINT length, B** out) {
  if (!init_buffer(b, dev, length)) {
    b->Release();
    return E_OUTOFMEMORY;
  }
  *out = b;
  return D3D_OK;
}

template <class B>
void free_buffer(B* b) {
  glDeleteBuffers(1, &b->glBuffer);
  dlfree(b->shadow);
}

// The outermost lock maps the whole buffer; nested locks share the mapping.
template <class B>
HRESULT lock_mapped(B* b, UINT offset, void** data, DWORD flags) {
  if (b->lockDepth == 0) {
    GLbitfield access = (flags & D3DLOCK_DISCARD) ? GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT
                                                  : GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
    b->mapped = static_cast<uint8_t*>(glMapNamedBufferRange(b->glBuffer, 0, b->desc.Size, access));
    if (!b->mapped) return D3DERR_INVALIDCALL;
  }
  *data = b->mapped + offset;
  ++b->lockDepth;
  return D3D_OK;
}

template <class B>
HRESULT lock_buffer(B* b, UINT offset, UINT size, void** data, DWORD flags) {
  UINT total = b->desc.Size;
  if (!data || offset > total || size > total - offset) return D3DERR_INVALIDCALL;
  if (is_dynamic(b)) return lock_mapped(b, offset, data, flags);
  if (size == 0) size = total - offset;
  *data = b->shadow + offset;
  if (!(flags & D3DLOCK_READONLY) && size > 0) {
    bool clean = b->dirtyBegin == b->dirtyEnd;
    if (clean || offset < b->dirtyBegin) b->dirtyBegin = offset;
    if (clean || offset + size > b->dirtyEnd) b->dirtyEnd = offset + size;
  }
  if (flags & D3DLOCK_DISCARD) b->discard = true;
  ++b->lockDepth;
  return D3D_OK;
}

template <class B>
HRESULT unlock_buffer(B* b) {
  if (b->lockDepth == 0) return D3DERR_INVALIDCALL;
  if (--b->lockDepth > 0) return D3D_OK;
  if (b->mapped) {
    glUnmapNamedBuffer(b->glBuffer);
    b->mapped = nullptr;
    return D3D_OK;
  }
  if (b->discard)
    glNamedBufferData(b->glBuffer, b->desc.Size, b->shadow, GL_DYNAMIC_DRAW);
  else if (b->dirtyEnd > b->dirtyBegin)
    glNamedBufferSubData(b->glBuffer, b->dirtyBegin, b->dirtyEnd - b->dirtyBegin, b->shadow + b->dirtyBegin);
  b->dirtyBegin = b->dirtyEnd = 0;
  b->discard = false;
  return D3D_OK;
}

bool buffer_args_ok(UINT length, DWORD usage, D3DPOOL pool) {
  return length > 0 && length <= (1u << 30) && pool != D3DPOOL_MANAGED && pool <= D3DPOOL_SCRATCH &&
         !(usage & ~(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC));
}

}  // namespace

HRESULT IDirect3DDevice9Ex::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                               IDirect3DVertexBuffer9** out, HANDLE*) {
  if (!out || !buffer_args_ok(length, usage, pool)) return D3DERR_INVALIDCALL;
  IDirect3DVertexBuffer9* b = new IDirect3DVertexBuffer9;
  b->desc = {D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf};
  return finish_buffer(b, this, length, out);
}

HRESULT IDirect3DDevice9Ex::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DIndexBuffer9** out, HANDLE*) {
  if (!out || !buffer_args_ok(length, usage, pool)) return D3DERR_INVALIDCALL;
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  IDirect3DIndexBuffer9* b = new IDirect3DIndexBuffer9;
  b->desc = {format, D3DRTYPE_INDEXBUFFER, usage, pool, length};
  return finish_buffer(b, this, length, out);
}

IDirect3DVertexBuffer9::~IDirect3DVertexBuffer9() { free_buffer(this); }
IDirect3DIndexBuffer9::~IDirect3DIndexBuffer9() { free_buffer(this); }

HRESULT IDirect3DVertexBuffer9::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  return lock_buffer(this, offset, size, data, flags);
}
HRESULT IDirect3DIndexBuffer9::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  return lock_buffer(this, offset, size, data, flags);
}
HRESULT IDirect3DVertexBuffer9::Unlock() { return unlock_buffer(this); }
HRESULT IDirect3DIndexBuffer9::Unlock() { return unlock_buffer(this); }

HRESULT IDirect3DVertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC* out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = desc;
  return D3D_OK;
}

HRESULT IDirect3DIndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC* out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = desc;
  return D3D_OK;
}
