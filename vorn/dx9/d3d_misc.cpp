// The vertex-declaration cache and the device's smaller services (GPU flush,
// texture memory, display sizes, format checks). Callers ask for the
// declaration of an element list as often as they like; the cache compares the
// converted elements with those read back from each cached declaration and
// creates one only for a new list.
#include <cstring>

#include "d3d_device.h"
#include "misc/qy_fatal.h"

// Slots fill from the front and are emptied only all together, by release_vdecl_cache. The cache
// owns the one reference, so callers of get_vdecl must not release what they get.
static IDirect3DVertexDeclaration9* vdecl_cache[MAX_VDECLS];

static BYTE decl_type(uint8_t type) {
  static const BYTE types[] = {D3DDECLTYPE_UNUSED,    D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2,   D3DDECLTYPE_FLOAT3,
                               D3DDECLTYPE_FLOAT4,    D3DDECLTYPE_D3DCOLOR, D3DDECLTYPE_SHORT2, D3DDECLTYPE_SHORT4,
                               D3DDECLTYPE_UBYTE4,    D3DDECLTYPE_FLOAT16_2, D3DDECLTYPE_FLOAT16_4};
  return type < sizeof types ? types[type] : BYTE(D3DDECLTYPE_UNUSED);
}

// The usage code is the index into the table; 4 and above become TANGENT.
static BYTE decl_usage(uint8_t usage) {
  static const BYTE usages[] = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_NORMAL, D3DDECLUSAGE_COLOR, D3DDECLUSAGE_TEXCOORD};
  return usage < sizeof usages ? usages[usage] : BYTE(D3DDECLUSAGE_TANGENT);
}

// Converts the list up to its end marker; returns the count, end included.
static int convert_elements(const VDeclElem* elems, D3DVERTEXELEMENT9* out) {
  int i = 0;
  for (const VDeclElem* e = elems; e->stream != 255; e++) {
    out[i++] = {e->stream, e->offset, decl_type(e->type), D3DDECLMETHOD_DEFAULT, decl_usage(e->usage), e->usageIndex};
    // Checked after the increment to keep one place for the end marker: a list may hold at most
    // MAX_VDECL_LEN - 1 elements.
    ASSERT(i<MAX_VDECL_LEN);
  }
  out[i] = D3DDECL_END();
  return i + 1;
}

// The first call asks only for the count, which includes the end marker as convert_elements' count
// does: three elements give 4. It is checked against the buffer before the second call fills it.
// Bytes can be compared because the element struct has no padding.
static bool same_declaration(IDirect3DVertexDeclaration9* decl, const D3DVERTEXELEMENT9* elements, int count) {
  D3DVERTEXELEMENT9 cached[MAXD3DDECLLENGTH + 1];
  UINT n = 0;
  if (FAILED(decl->GetDeclaration(nullptr, &n)) || n != UINT(count) || n > MAXD3DDECLLENGTH + 1) return false;
  return SUCCEEDED(decl->GetDeclaration(cached, &n)) && memcmp(cached, elements, sizeof cached[0] * n) == 0;
}

[[noreturn]] static void declaration_failed(const VDeclElem* elems, HRESULT hr) {
  debug("VSD:");
  for (const VDeclElem* e = elems; e->stream != 255; e++)
    debug("  %4u %2u %2u %2u %2u", e->offset, e->stream, e->type, e->usage, e->usageIndex);
  fatal("failed to create vertex declaration (code 0x%08X)", unsigned(hr));
}

// Searches the whole cache before taking the first empty slot, so equal lists share one
// declaration. Never returns null: a refused declaration or a full cache is fatal.
IDirect3DVertexDeclaration9* get_vdecl(const VDeclElem* elems) {
  D3DVERTEXELEMENT9 elements[MAX_VDECL_LEN];
  int count = convert_elements(elems, elements);
  for (IDirect3DVertexDeclaration9* decl : vdecl_cache)
    if (decl && same_declaration(decl, elements, count)) return decl;
  for (IDirect3DVertexDeclaration9*& slot : vdecl_cache) {
    if (slot) continue;
    HRESULT hr = d3d->CreateVertexDeclaration(elements, &slot);
    if (FAILED(hr)) declaration_failed(elems, hr);
    return slot;
  }
  fatal("reached maximum vertex declaration count");
}

void set_vdecl(IDirect3DVertexDeclaration9* decl) { d3d->SetVertexDeclaration(decl); }

void release_vdecl_cache() {
  for (IDirect3DVertexDeclaration9*& decl : vdecl_cache) {
    if (decl) decl->Release();
    decl = nullptr;
  }
}

// Blocks by spinning until the GPU has passed the query. The flush flag submits the queued
// commands, without which the wait might not end. Only S_FALSE continues the loop, so an error
// such as a lost device leaves it.
void flush_gpu() {
  ASSERT(flush_query);
  flush_query->Issue(D3DISSUE_END);
  while (flush_query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
  }
}

unsigned get_free_texmem() {
  ASSERT(d3d);
  return d3d->GetAvailableTextureMem();
}

// Direct3D lists a size once for each refresh rate, so 1920x1080 at 60 and 144 Hz is added once.
// Entries already in modes are kept and count as known.
void get_d3d_modes(DynArray<D3dMode>& modes) {
  D3DDISPLAYMODEEX desktop = {sizeof desktop, 0, 0, 0, D3DFMT_UNKNOWN, D3DSCANLINEORDERING_UNKNOWN};
  D3DFORMAT format =
      SUCCEEDED(d3d_object->GetAdapterDisplayModeEx(0, &desktop, nullptr)) ? desktop.Format : D3DFMT_X8R8G8B8;
  UINT n = d3d_object->GetAdapterModeCount(0, format);
  for (UINT i = 0; i < n; i++) {
    D3DDISPLAYMODE m;
    if (FAILED(d3d_object->EnumAdapterModes(0, format, i, &m))) continue;
    bool known = false;
    for (const D3dMode& k : modes) known |= k.width == int(m.Width) && k.height == int(m.Height);
    if (!known) modes.push({int(m.Width), int(m.Height)});
  }
}

// Asks about use together with d3d_backbuffer_format, so the answer is meaningful only after
// init_d3d has stored that format.
static bool check_texture_format(TexFormat format, DWORD usage) {
  return SUCCEEDED(d3d_object->CheckDeviceFormat(0, D3DDEVTYPE_HAL, d3d_backbuffer_format, usage, D3DRTYPE_TEXTURE,
                                                 d3d_format_of(format)));
}

bool check_render_target_format(TexFormat format) {
  return check_texture_format(format, D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING);
}

bool check_vertex_texture_format(TexFormat format) {
  return check_texture_format(format, D3DUSAGE_QUERY_VERTEXTEXTURE);
}
