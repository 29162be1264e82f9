// The fixed resource tables of the Direct3D backend: every texture, vertex
// buffer, index buffer and vertex declaration lives in a table here. Records
// never move, so callers keep plain pointers to them until they release them;
// a released record is taken again by the next creation. Main thread only.
#pragma once

#include "d3d9.h"

enum : int {
  MAX_TEXTURES = 1000,
  MAX_BUFFERS = 1000,
  MAX_VDECLS = 64,
  MAX_VDECL_LEN = 32,  // elements of one declaration, end marker included
};

// The engine's texture-format codes (stored in files and passed by the game
// layer); d3d_format_of maps them to Direct3D formats.
typedef int TexFormat;
enum : int {
  TEXFMT_A8R8G8B8 = 1,
  TEXFMT_A4R4G4B4 = 2,
  TEXFMT_A1R5G5B5 = 3,
  TEXFMT_R5G6B5 = 4,
  TEXFMT_G16R16 = 5,
  TEXFMT_R16F = 6,
  TEXFMT_G16R16F = 7,
  TEXFMT_A16B16G16R16F = 8,
  TEXFMT_R32F = 9,
  TEXFMT_G32R32F = 10,
  TEXFMT_A32B32G32R32F = 11,
  TEXFMT_L8 = 12,
};

// D3DFMT_UNKNOWN for codes outside the table.
D3DFORMAT d3d_format_of(TexFormat format);
// 0 for Direct3D formats outside the table.
TexFormat tex_format_of(D3DFORMAT format);

struct Texture {
  IDirect3DTexture9* tex;  // null while released
  int width, height;       // both 0: screen-sized, follows the back buffer
  int levels;
  int usage;  // 0, D3DUSAGE_RENDERTARGET or D3DUSAGE_DYNAMIC
  D3DFORMAT format;
  int pool;   // D3DPOOL_DEFAULT, or D3DPOOL_MANAGED for a wrapped texture
  bool used;  // the record is taken (a screen-sized one stays taken across a reset)
};

enum : int { BUF_STATIC = 1 };  // VBuffer/IBuffer flags bit 0; clear: dynamic

struct VBuffer {
  IDirect3DVertexBuffer9* buf;
  int size;  // bytes
  int flags;
  bool used;
};

struct IBuffer {
  IDirect3DIndexBuffer9* buf;  // 16-bit indices
  int size;                    // index count x 2
  int flags;
  bool used;
};

// The engine's vertex element, also stored in mesh files.
struct VDeclElem {
  uint16_t offset;
  uint8_t stream;  // 255 ends a list
  uint8_t type;    // 1 FLOAT1 .. 10 FLOAT16_4
  uint8_t usage;   // 0 POSITION, 1 NORMAL, 2 COLOR, 3 TEXCOORD, else TANGENT
  uint8_t usageIndex;
};
static_assert(sizeof(VDeclElem) == 6);

extern Texture texture_table[MAX_TEXTURES];
extern VBuffer vbuf_table[MAX_BUFFERS];
extern IBuffer ibuf_table[MAX_BUFFERS];

// Textures.
Texture* create_texture_record(int width, int height, int levels, int usage, D3DFORMAT format, int pool);
Texture* create_texture(int width, int height, TexFormat format, int levels);
Texture* create_dynamic_texture(int width, int height, TexFormat format);
// With every level down to 1 x 1, each locked and filled by the caller.
Texture* create_mipmapped_dynamic_texture(int width, int height, TexFormat format);
Texture* create_render_target(int width, int height, TexFormat format);  // 0 x 0: screen-sized
Texture* create_screen_render_target();
void release_texture(Texture* t);
void move_texture(Texture* dst, Texture* src);
IDirect3DTexture9* get_d3d_texture(Texture* t);
int get_texture_width(Texture* t);
int get_texture_height(Texture* t);
TexFormat get_texture_format(Texture* t);
// Only one non-dynamic level can be written at a time: they share one staging texture.
void* lock_texture(Texture* t, int& pitch, int level);
bool unlock_texture(Texture* t, int level);
void release_screen_textures();
void recreate_screen_textures();
void release_all_textures();
Texture* wrap_texture(IDirect3DTexture9* tex);

// Buffers.
VBuffer* create_vbuf(int bytes, int flags);
IBuffer* create_ibuf(int indexCount, int flags);
void release_vbuf(VBuffer* b);
void release_ibuf(IBuffer* b);
void* lock_vbuf(VBuffer* b, int offset, int size);  // size 0: the whole buffer
void* lock_ibuf(IBuffer* b, int offset, int size);
void unlock_vbuf(VBuffer* b);
void unlock_ibuf(IBuffer* b);
void set_vbuf(int stream, VBuffer* b, int offset, int stride);
void set_ibuf(IBuffer* b);
void set_instancing(int instances);  // <= 0: off
void unbind_buffers();
void release_all_buffers();

// Vertex declarations.
IDirect3DVertexDeclaration9* get_vdecl(const VDeclElem* elems);
void set_vdecl(IDirect3DVertexDeclaration9* decl);
void release_vdecl_cache();
