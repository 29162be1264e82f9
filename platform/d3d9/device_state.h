// The state behind IDirect3DDevice9Ex: the GL context, the Direct3D state the
// engine sets (kept to answer Get* calls and to rebuild GL state), the resources
// bound (each holding one reference), and the program cache.
#pragma once

#include "cont/qy_dynArray.h"
#include "d3d9.h"
#include "glContext.h"
#include "shader_blob.h"

enum : int {
  PIXEL_SAMPLERS = 16,
  VERTEX_SAMPLERS = 4,
  SAMPLER_UNITS = PIXEL_SAMPLERS + VERTEX_SAMPLERS,
  MAX_STREAMS = 16,
  MAX_TARGETS = 4,
  VS_CONSTANTS = 256,
  PS_CONSTANTS = 224,
  TRANSFORM_SLOTS = 11,  // view, projection, world, texture 0..7
};

// A compiled GL shader object made from a blob.
struct ShaderInfo {
  unsigned glShader;
  ShaderBlobHeader header;  // inputs and constant size
  unsigned serial;          // programs are cached by the serials of their pair
};

// A linked vertex/pixel pair and the per-draw uniform it was last given.
struct ProgramEntry {
  unsigned vsSerial, psSerial;
  unsigned program;  // 0 when linking failed
  int vsFixLocation, psFixLocation;
  float vsFix[2], psFix[2];
};

// A framebuffer object made for one set of bound surfaces and kept, so that
// switching targets binds it instead of re-attaching surfaces the GL driver
// then validates again.
struct TargetSet {
  IDirect3DSurface9* targets[MAX_TARGETS];
  IDirect3DSurface9* depth;
  unsigned fbo;
  bool complete;
};

struct StreamBinding {
  IDirect3DVertexBuffer9* vb;
  UINT offset, stride, freq;
};

struct DeviceState {
  HWND window;
  GlContext* context;
  bool offscreen;  // SDL's offscreen driver: nothing to show, Present only keeps the front copy
  D3DPRESENT_PARAMETERS params;

  IDirect3DSurface9* backBuffer;
  unsigned frontTexture;  // copy of the last presented frame
  int frontWidth, frontHeight;
  unsigned fittedTexture;  // the front copy fitted to the window's size, when they differ
  int fittedWidth, fittedHeight;
  unsigned readFbo, writeFbo;
  unsigned vao;
  unsigned vsUbo, psUbo;
  unsigned upVertexBuffer, upIndexBuffer;
  bool inScene;

  IDirect3DSurface9* targets[MAX_TARGETS];
  IDirect3DSurface9* depthStencil;
  bool targetsDirty;
  DynArray<TargetSet> targetSets;
  unsigned drawFbo;  // the bound set's, 0 before the first draw or clear
  bool targetsComplete;
  D3DVIEWPORT9 viewport;
  RECT scissor;

  DWORD renderStates[D3D_RENDER_STATE_COUNT];
  DWORD samplerStates[SAMPLER_UNITS][D3D_SAMPLER_STATE_COUNT];
  DWORD stageStates[8][D3D_STAGE_STATE_COUNT];
  unsigned glSamplers[SAMPLER_UNITS];
  IDirect3DBaseTexture9* textures[SAMPLER_UNITS];
  D3DMATRIX transforms[TRANSFORM_SLOTS];

  IDirect3DVertexShader9* vs;
  IDirect3DPixelShader9* ps;
  float vsConsts[VS_CONSTANTS][4];
  float psConsts[PS_CONSTANTS][4];
  bool vsConstsDirty, psConstsDirty;

  IDirect3DVertexDeclaration9* decl;
  DWORD fvf;
  IDirect3DVertexDeclaration9* fvfDecl;  // made by SetFVF, owned
  StreamBinding streams[MAX_STREAMS];
  IDirect3DIndexBuffer9* indices;

  DynArray<ProgramEntry> programs;
  // What the vertex array was last set up for; any change re-matches the inputs.
  unsigned attribDeclSerial, attribVsSerial;
  bool attribsDirty;
};

// Replaces a held reference (either may be null).
template <class T>
void hold(T*& slot, T* value) {
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

template <class T>
void drop(T*& slot) {
  if (slot) slot->Release();
  slot = nullptr;
}

// Whether the device still exists (resources may be released after it).
bool device_alive(const IDirect3DDevice9Ex* dev);

// Next serial for shaders and declarations; 0 is never handed out.
unsigned next_serial();

// Internal helpers shared by the device files.
// Direct3D's default render, sampler and stage states, applied to GL.
void reset_states(DeviceState& s, bool autoDepth);
// Rebuilds the GL state of every render state and the scissor rectangle.
void apply_render_states(const DeviceState& s);
// Puts the front copy into the device's window (windowPresent.cpp).
void show_on_window(DeviceState& s);
void set_default_targets(IDirect3DDevice9Ex* dev);
bool bind_draw_targets(DeviceState& s);
// Deletes the kept framebuffer objects: those holding `surface`, or all for null.
void forget_target_sets(DeviceState& s, const IDirect3DSurface9* surface);
void release_programs_of(DeviceState& s, unsigned serial);
// Binds targets, program, constants, attributes and streams for a draw; false
// when nothing can be drawn (no shader pair, a pair that does not link).
bool prepare_draw(DeviceState& s, unsigned userVertexBuffer);
void setup_attributes(DeviceState& s, const ShaderInfo& vs);
void bind_streams(DeviceState& s, unsigned userBuffer);
IDirect3DSurface9* make_surface(IDirect3DDevice9Ex* dev, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                DWORD usage);
unsigned make_gl_texture(D3DFORMAT format, int width, int height, int levels);
