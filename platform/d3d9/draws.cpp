// Draw calls. Instanced drawing follows Direct3D 9: stream 0's frequency
// INDEXEDDATA | n gives the instance count of indexed draws, and streams set to
// INSTANCEDATA | k advance once per k instances. The user-memory forms copy the
// vertices (and indices) into the device's own buffers and, as on Direct3D,
// leave stream 0 and the index buffer unbound afterwards.
#include "device_state.h"
#include "gl.h"
#include "misc/qy_fatal.h"

namespace {

// Vertices, or indices in an indexed draw, grow linearly with the primitive count. A strip of 5
// triangles needs 1 * 5 + 2 = 7, a list of 5 needs 3 * 5 + 0 = 15.
struct Primitive {
  GLenum mode;
  UINT perPrim, extra;  // vertex count = perPrim * count + extra
};

bool primitive_of(D3DPRIMITIVETYPE type, Primitive& out) {
  // Indexed directly by the D3DPRIMITIVETYPE value. These start at 1, so entry 0 only fills the
  // gap, and the order of the rest must match the enum.
  static const Primitive prims[] = {{GL_POINTS, 1, 0},     {GL_POINTS, 1, 0},         {GL_LINES, 2, 0},
                                    {GL_LINE_STRIP, 1, 1}, {GL_TRIANGLES, 3, 0},      {GL_TRIANGLE_STRIP, 1, 2},
                                    {GL_TRIANGLE_FAN, 1, 2}};
  // Must come before the lookup, since the value indexes the table unchecked.
  if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return false;
  out = prims[type];
  return true;
}

GLsizei instance_count(const DeviceState& s) {
  // The mask strips the two flag bits at the top and leaves the count: 0x40000064 gives 100
  // instances. Without the INDEXEDDATA flag the draw is a single instance.
  UINT f = s.streams[0].freq;
  return (f & D3DSTREAMSOURCE_INDEXEDDATA) ? GLsizei(f & 0x3FFFFFFF) : 1;
}

void report_undrawable(const DeviceState& s) {
  // Shared by all devices and draw calls, so only the first failure in the process is logged and
  // one repeated each frame does not flood the log.
  static bool reported = false;
  if (reported) return;
  reported = true;
  debug("d3d9gl: draw skipped: %s", !s.vs || !s.ps ? "a vertex and a pixel shader are needed"
                                                    : "the shader pair or the targets are unusable");
}

HRESULT draw_indexed(DeviceState& s, GLenum mode, GLsizei count, bool wide, GLuint glIndices, UINT startIndex,
                     int baseVertex, GLsizei instances, GLuint userVertices) {
  if (!prepare_draw(s, userVertices)) {
    report_undrawable(s);
    return D3DERR_INVALIDCALL;
  }
  // Sets the index buffer on the vertex array object itself, so every indexed draw names its own
  // and none relies on what the last one left.
  glVertexArrayElementBuffer(s.vao, glIndices);
  // With an element buffer attached, GL takes this pointer as a byte offset: start index 300 with
  // 16-bit indices becomes 600. The cast comes before the multiplication so that the product is
  // formed at pointer width.
  const void* offset = reinterpret_cast<const void*>(uintptr_t(startIndex) * (wide ? 4 : 2));
  glDrawElementsInstancedBaseVertex(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, offset, instances,
                                    baseVertex);
  return D3D_OK;
}

}  // namespace

HRESULT IDirect3DDevice9Ex::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primCount) {
  Primitive p;
  if (!primitive_of(type, p)) return D3DERR_INVALIDCALL;
  // Needed because of the extra vertices: a strip of no triangles would otherwise still submit 2.
  // It follows the type check, so a bad type fails even with a count of zero.
  if (primCount == 0) return D3D_OK;
  if (!prepare_draw(*state, 0)) {
    report_undrawable(*state);
    return D3DERR_INVALIDCALL;
  }
  glDrawArrays(p.mode, GLint(startVertex), GLsizei(p.perPrim * primCount + p.extra));
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, UINT, UINT, UINT startIndex,
                                                 UINT primCount) {
  Primitive p;
  IDirect3DIndexBuffer9* ib = state->indices;
  if (!primitive_of(type, p) || !ib) return D3DERR_INVALIDCALL;
  if (primCount == 0) return D3D_OK;
  UINT count = p.perPrim * primCount + p.extra;
  UINT indexBytes = ib->desc.Format == D3DFMT_INDEX32 ? 4 : 2;
  // The sum is taken in 64 bits so that a large startIndex cannot wrap past the test. A 1200-byte
  // buffer of 16-bit indices holds 600, so a list of 4 triangles from index 590 needs 602 and is
  // refused.
  if (uint64_t(startIndex) + count > ib->desc.Size / indexBytes) return D3DERR_INVALIDCALL;
  return draw_indexed(*state, p.mode, GLsizei(count), indexBytes == 4, ib->glBuffer, startIndex, baseVertex,
                      instance_count(*state), 0);
}

HRESULT IDirect3DDevice9Ex::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primCount, const void* data, UINT stride) {
  Primitive p;
  if (!primitive_of(type, p) || !data || stride == 0) return D3DERR_INVALIDCALL;
  DeviceState& s = *state;
  // Done before the test for an empty draw, so a call with no primitives also unbinds the stream.
  drop(s.streams[0].vb);
  s.streams[0].offset = 0;
  s.streams[0].stride = stride;
  if (primCount == 0) return D3D_OK;
  UINT count = p.perPrim * primCount + p.extra;
  // Gives the buffer new storage on each call, so draws already queued keep the vertices they were
  // issued with. The data starts at byte 0, hence the zero stream offset above.
  glNamedBufferData(s.upVertexBuffer, GLsizeiptr(count) * stride, data, GL_STREAM_DRAW);
  HRESULT hr = D3D_OK;
  if (prepare_draw(s, s.upVertexBuffer)) glDrawArrays(p.mode, 0, GLsizei(count));
  else hr = D3DERR_INVALIDCALL, report_undrawable(s);
  s.streams[0].stride = 0;
  return hr;
}

HRESULT IDirect3DDevice9Ex::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                                   UINT primCount, const void* indices, D3DFORMAT indexFormat,
                                                   const void* data, UINT stride) {
  Primitive p;
  if (!primitive_of(type, p) || !indices || !data || stride == 0) return D3DERR_INVALIDCALL;
  if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  DeviceState& s = *state;
  drop(s.streams[0].vb);
  drop(s.indices);
  s.streams[0].offset = 0;
  s.streams[0].stride = stride;
  if (primCount == 0) return D3D_OK;
  UINT count = p.perPrim * primCount + p.extra;
  UINT indexBytes = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
  // Indices count from the start of data, not from minIndex, so the unused vertices in front are
  // copied too. With minIndex 10, numVertices 20 and a stride of 32, that is 30 * 32 = 960 bytes.
  glNamedBufferData(s.upVertexBuffer, GLsizeiptr(minIndex + numVertices) * stride, data, GL_STREAM_DRAW);
  glNamedBufferData(s.upIndexBuffer, GLsizeiptr(count) * indexBytes, indices, GL_STREAM_DRAW);
  // The instance count is fixed at 1, so the frequency of stream 0 has no say here, unlike in
  // DrawIndexedPrimitive.
  HRESULT hr = draw_indexed(s, p.mode, GLsizei(count), indexBytes == 4, s.upIndexBuffer, 0, 0, 1, s.upVertexBuffer);
  s.streams[0].stride = 0;
  return hr;
}
