// Vertex declarations, FVF codes, streams, instancing frequencies and indices,
// and the matching of a declaration to the bound vertex shader's inputs: each
// input (by semantic) reads the declaration element of the same usage and index,
// as on Direct3D, so one declaration serves any shader.
#include <cstring>

#include "device_state.h"
#include "gl.h"

namespace {

// Records the declaration, streams and indices in DeviceState, and reaches GL only when
// setup_attributes and bind_streams write them into the vertex array object. Application element
// lists and the lists SetFVF expands both pass through make_declaration, whose checks let later
// code index attrib_formats by Type untested. setup_attributes ties each shader input to a stream
// number and an offset, and bind_streams puts the buffers on binding points of those same numbers.
// A new declaration raises attribsDirty; a new stream does not, as it changes a binding and no
// attribute format.
struct AttribFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
};

// Indexed by D3DDECLTYPE.
const AttribFormat attrib_formats[] = {
    {1, GL_FLOAT, GL_FALSE},          {2, GL_FLOAT, GL_FALSE},          {3, GL_FLOAT, GL_FALSE},
    {4, GL_FLOAT, GL_FALSE},          {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}, {4, GL_UNSIGNED_BYTE, GL_FALSE},
    {2, GL_SHORT, GL_FALSE},          {4, GL_SHORT, GL_FALSE},          {4, GL_UNSIGNED_BYTE, GL_TRUE},
    {2, GL_SHORT, GL_TRUE},           {4, GL_SHORT, GL_TRUE},           {2, GL_UNSIGNED_SHORT, GL_TRUE},
    {4, GL_UNSIGNED_SHORT, GL_TRUE},  {0, 0, 0},                        {0, 0, 0},
    {2, GL_HALF_FLOAT, GL_FALSE},     {4, GL_HALF_FLOAT, GL_FALSE},
};
// Ties the table's length to the enum, so a Type below D3DDECLTYPE_UNUSED has a row. The rows of
// size 0 are types element_ok refuses.
static_assert(sizeof attrib_formats / sizeof attrib_formats[0] == D3DDECLTYPE_UNUSED);

bool element_ok(const D3DVERTEXELEMENT9& e) {
  return e.Stream < MAX_STREAMS && e.Type < D3DDECLTYPE_UNUSED && attrib_formats[e.Type].size != 0 &&
         e.Usage <= D3DDECLUSAGE_SAMPLE && e.UsageIndex < 16;
}

// Returns null when an element fails element_ok or no end marker stands within the first
// MAXD3DDECLLENGTH entries. count includes the end marker, which GetDeclaration hands out too, so
// find_element stops one short of it.
IDirect3DVertexDeclaration9* make_declaration(IDirect3DDevice9Ex* dev, const D3DVERTEXELEMENT9* elements) {
  UINT n = 0;
  while (n < MAXD3DDECLLENGTH && elements[n].Stream != 0xFF) {
    if (!element_ok(elements[n])) return nullptr;
    ++n;
  }
  if (n == MAXD3DDECLLENGTH) return nullptr;
  IDirect3DVertexDeclaration9* d = new IDirect3DVertexDeclaration9;
  d->device = dev;
  memcpy(d->elements, elements, sizeof(D3DVERTEXELEMENT9) * (n + 1));
  d->count = n + 1;
  d->serial = next_serial();
  // Bit i stands for stream i: elements on streams 0 and 2 give 5, and bind_streams passes over
  // the rest.
  for (UINT i = 0; i < n; ++i) d->streamMask |= 1u << elements[i].Stream;
  return d;
}

void add_element(D3DVERTEXELEMENT9* e, int& n, WORD& offset, BYTE type, BYTE usage, BYTE index, WORD bytes) {
  e[n++] = {0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
  offset = WORD(offset + bytes);
}

// FVF texture coordinate sizes: code 0 two floats, 1 three, 2 four, 3 one.
void add_fvf_texcoords(D3DVERTEXELEMENT9* e, int& n, WORD& offset, DWORD fvf) {
  static const BYTE types[] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT1};
  static const WORD bytes[] = {8, 12, 16, 4};
  DWORD count = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  for (DWORD i = 0; i < count && i < 8; ++i) {
    // Each set has two bits from bit 16 up: set 0 uses bits 16 and 17, set 1 bits 18 and 19. With
    // 0x10000 set 0 has code 1, three floats in 12 bytes.
    DWORD code = (fvf >> (16 + 2 * i)) & 3;
    add_element(e, n, offset, types[code], D3DDECLUSAGE_TEXCOORD, BYTE(i), bytes[code]);
  }
}

// The order of the tests is the order of the fields in the vertex, packed without gaps, so moving
// a line shifts all later offsets. Position, normal and diffuse land at 0, 12 and 24, and texture
// coordinates follow at 28.
void fvf_elements(DWORD fvf, D3DVERTEXELEMENT9* e) {
  int n = 0;
  WORD offset = 0;
  if (fvf & D3DFVF_XYZ) add_element(e, n, offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
  if (fvf & 0x004) add_element(e, n, offset, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0, 16);
  if (fvf & D3DFVF_NORMAL) add_element(e, n, offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
  if (fvf & 0x020) add_element(e, n, offset, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
  if (fvf & D3DFVF_DIFFUSE) add_element(e, n, offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
  if (fvf & 0x080) add_element(e, n, offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
  add_fvf_texcoords(e, n, offset, fvf);
  e[n] = D3DDECL_END();
}

const D3DVERTEXELEMENT9* find_element(const IDirect3DVertexDeclaration9* d, BYTE usage, BYTE index) {
  for (UINT i = 0; i + 1 < d->count; ++i)
    if (d->elements[i].Usage == usage && d->elements[i].UsageIndex == index) return &d->elements[i];
  return nullptr;
}

}  // namespace

// Points every vertex shader input at its declaration element; inputs the
// declaration lacks read GL's constant (0, 0, 0, 1).
void setup_attributes(DeviceState& s, const ShaderInfo& vs) {
  // Runs over all locations, not just the shader's inputs, so that arrays enabled for an earlier
  // shader are switched off.
  for (GLuint loc = 0; loc < SHADER_MAX_INPUTS; ++loc) {
    const D3DVERTEXELEMENT9* e = nullptr;
    if (loc < vs.header.numInputs && s.decl) e = find_element(s.decl, vs.header.inputUsage[loc], vs.header.inputIndex[loc]);
    if (!e) {
      glDisableVertexArrayAttrib(s.vao, loc);
      glVertexAttrib4f(loc, 0.f, 0.f, 0.f, 1.f);
      continue;
    }
    const AttribFormat& f = attrib_formats[e->Type];
    glEnableVertexArrayAttrib(s.vao, loc);
    // Offset is relative to the vertex; the stream's own offset is added by the buffer binding in
    // bind_streams.
    glVertexArrayAttribFormat(s.vao, loc, f.size, f.type, f.normalized, e->Offset);
    glVertexArrayAttribBinding(s.vao, loc, e->Stream);
  }
}

// Binds the streams the declaration reads (stream 0 may be the draw's own
// user-memory buffer) with their instancing divisors.
void bind_streams(DeviceState& s, GLuint userBuffer) {
  unsigned mask = s.decl ? s.decl->streamMask : 0;
  for (GLuint i = 0; i < MAX_STREAMS; ++i) {
    if (!(mask & (1u << i))) continue;
    const StreamBinding& b = s.streams[i];
    // A bound vertex buffer wins over userBuffer, which serves only an empty stream 0.
    GLuint buffer = b.vb ? b.vb->glBuffer : (i == 0 ? userBuffer : 0);
    glVertexArrayVertexBuffer(s.vao, i, buffer, GLintptr(b.offset), GLsizei(b.stride));
    // INSTANCEDATA | 1 gives divisor 1, a step per instance. Divisor 0 steps per vertex, and
    // stream 0's INDEXEDDATA count ends up there, since it is no divisor.
    glVertexArrayBindingDivisor(s.vao, i, (b.freq & D3DSTREAMSOURCE_INSTANCEDATA) ? (b.freq & 0x3FFFFFFF) : 0);
  }
}

// A null out asks for the count alone, so a caller can size its array and call again.
HRESULT IDirect3DVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* n) {
  if (!n) return D3DERR_INVALIDCALL;
  if (out) memcpy(out, elements, sizeof(D3DVERTEXELEMENT9) * count);
  *n = count;
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                    IDirect3DVertexDeclaration9** out) {
  if (!elements || !out) return D3DERR_INVALIDCALL;
  *out = make_declaration(this, elements);
  return *out ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9Ex::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
  hold(state->decl, decl);
  // A declaration set directly has no FVF code, so GetFVF then reports 0.
  state->fvf = 0;
  state->attribsDirty = true;
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) {
  if (!decl) return D3DERR_INVALIDCALL;
  *decl = state->decl;
  if (*decl) (*decl)->AddRef();
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::SetFVF(DWORD fvf) {
  // At most 6 fixed elements, 8 texture coordinate sets and the end marker are written, 15 entries
  // in all.
  D3DVERTEXELEMENT9 elements[24];
  fvf_elements(fvf, elements);
  IDirect3DVertexDeclaration9* d = make_declaration(this, elements);
  if (!d) return D3DERR_INVALIDCALL;
  hold(state->decl, d);
  // Gives up the creation reference, leaving the declaration to the device's hold; releasing
  // before the hold would destroy it.
  d->Release();
  state->fvf = fvf;
  state->attribsDirty = true;
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetFVF(DWORD* fvf) {
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = state->fvf;
  return D3D_OK;
}

// Leaves freq alone, so an instancing setting outlasts a change of buffer until
// SetStreamSourceFreq replaces it.
HRESULT IDirect3DDevice9Ex::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride) {
  if (stream >= MAX_STREAMS) return D3DERR_INVALIDCALL;
  StreamBinding& b = state->streams[stream];
  hold(b.vb, vb);
  b.offset = offset;
  b.stride = stride;
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** vb, UINT* offset, UINT* stride) {
  if (stream >= MAX_STREAMS || !vb || !offset || !stride) return D3DERR_INVALIDCALL;
  const StreamBinding& b = state->streams[stream];
  *vb = b.vb;
  if (b.vb) b.vb->AddRef();
  *offset = b.offset;
  *stride = b.stride;
  return D3D_OK;
}

// Stream 0 may carry INDEXEDDATA | instance count, other streams INSTANCEDATA |
// divisor; both flags at once, or instance data on stream 0, are invalid.
HRESULT IDirect3DDevice9Ex::SetStreamSourceFreq(UINT stream, UINT setting) {
  bool indexed = setting & D3DSTREAMSOURCE_INDEXEDDATA, instance = setting & D3DSTREAMSOURCE_INSTANCEDATA;
  // The low 30 bits carry the count or divisor and may not be 0; a plain 1 returns a stream to
  // ordinary stepping.
  if (stream >= MAX_STREAMS || (indexed && instance) || (instance && stream == 0) || (setting & 0x3FFFFFFF) == 0)
    return D3DERR_INVALIDCALL;
  state->streams[stream].freq = setting;
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetStreamSourceFreq(UINT stream, UINT* setting) {
  if (stream >= MAX_STREAMS || !setting) return D3DERR_INVALIDCALL;
  *setting = state->streams[stream].freq;
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::SetIndices(IDirect3DIndexBuffer9* ib) {
  hold(state->indices, ib);
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetIndices(IDirect3DIndexBuffer9** ib) {
  if (!ib) return D3DERR_INVALIDCALL;
  *ib = state->indices;
  if (*ib) (*ib)->AddRef();
  return D3D_OK;
}
