// The Direct3D-9Ex-shaped render layer over OpenGL 4.5 core.
//
// The interfaces keep Direct3D 9's names, arguments, result codes and reference
// counting, so the engine's backend reads as it would on Direct3D. Behind them:
// one GL context from SDL2, GL textures for textures and surfaces (the back buffer
// too, so it can always be read back), GL buffers with a system-memory copy for
// locking, and programs linked per vertex/pixel shader pair.
//
// Direct3D conventions are kept by the GL set-up rather than by callers: clip
// control puts depth in [0, 1]; the generated vertex shaders turn y over, so row
// 0 of every target and texture is the top row (and GL's fill rule for edges
// through pixel centres becomes Direct3D's top-left rule), and shift by half a
// pixel so 2D drawing lands where Direct3D 9 puts it.
//
// Methods are not virtual: there is one implementation. The fields after the
// methods belong to the layer.
#pragma once

#include <cstddef>

#include "d3d9_types.h"

typedef void* HANDLE;

struct D3DRECT {
  LONG x1, y1, x2, y2;
};

class IDirect3DDevice9Ex;
struct DeviceState;

class IUnknown {
 public:
  ULONG AddRef();
  ULONG Release();

  ULONG refCount = 1;
  // Surfaces of a texture share their texture's count, as in Direct3D.
  IUnknown* container = nullptr;

 protected:
  IUnknown() = default;
  virtual ~IUnknown() = default;
};

class IDirect3DResource9 : public IUnknown {
 public:
  IDirect3DDevice9Ex* device = nullptr;
};

class IDirect3DSurface9 : public IDirect3DResource9 {
 public:
  HRESULT GetDesc(D3DSURFACE_DESC* desc);
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT UnlockRect();

  ~IDirect3DSurface9() override;

  D3DSURFACE_DESC desc = {};
  unsigned glTexture = 0;  // 0 for system memory surfaces
  int level = 0;
  bool ownsTexture = false;  // false for a level of a texture and for the back buffer
  uint8_t* memory = nullptr;  // system-memory texels (pitch = row bytes), or the lock copy
  bool locked = false;
  bool lockableTarget = false;  // render target created lockable
  DWORD lockFlags = 0;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9 {
 public:
  DWORD GetLevelCount();
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
 public:
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface);
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT UnlockRect(UINT level);

  ~IDirect3DTexture9() override;

  unsigned glTexture = 0;
  UINT levelCount = 0;
  IDirect3DSurface9** levels = nullptr;  // one surface per level, owned
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
 public:
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
  HRESULT Unlock();
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc);

  ~IDirect3DVertexBuffer9() override;

  D3DVERTEXBUFFER_DESC desc = {};
  unsigned glBuffer = 0;
  uint8_t* shadow = nullptr;  // static buffers: the CPU copy that locks hand out
  uint8_t* mapped = nullptr;  // dynamic buffers: the GL buffer while locked
  int lockDepth = 0;
  UINT dirtyBegin = 0, dirtyEnd = 0;
  bool discard = false;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
 public:
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
  HRESULT Unlock();
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc);

  ~IDirect3DIndexBuffer9() override;

  D3DINDEXBUFFER_DESC desc = {};
  unsigned glBuffer = 0;
  uint8_t* shadow = nullptr;
  uint8_t* mapped = nullptr;
  int lockDepth = 0;
  UINT dirtyBegin = 0, dirtyEnd = 0;
  bool discard = false;
};

class IDirect3DVertexDeclaration9 : public IDirect3DResource9 {
 public:
  // With null elements only the count (end marker included) is returned.
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count);

  D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1] = {};
  UINT count = 0;  // end marker included
  unsigned serial = 0;
  unsigned streamMask = 0;  // bit s: some element reads stream s
};

struct ShaderInfo;

class IDirect3DVertexShader9 : public IDirect3DResource9 {
 public:
  ~IDirect3DVertexShader9() override;
  ShaderInfo* info = nullptr;
};

class IDirect3DPixelShader9 : public IDirect3DResource9 {
 public:
  ~IDirect3DPixelShader9() override;
  ShaderInfo* info = nullptr;
};

class IDirect3DQuery9 : public IDirect3DResource9 {
 public:
  HRESULT Issue(DWORD flags);
  HRESULT GetData(void* data, DWORD size, DWORD flags);
  D3DQUERYTYPE GetType() { return type; }
  DWORD GetDataSize();

  ~IDirect3DQuery9() override;

  D3DQUERYTYPE type = D3DQUERYTYPE_EVENT;
  void* fence = nullptr;  // GLsync of the last Issue(END)
  unsigned glQuery = 0;
  bool begun = false;
};

class IDirect3DDevice9Ex : public IUnknown {
 public:
  // Device, presentation and adapter state.
  HRESULT CheckDeviceState(HWND window);
  UINT GetAvailableTextureMem();
  HRESULT Reset(D3DPRESENT_PARAMETERS* params);
  HRESULT ResetEx(D3DPRESENT_PARAMETERS* params, D3DDISPLAYMODEEX* fullscreenMode);
  HRESULT Present(const RECT* src, const RECT* dst, HWND window, const void* dirty);
  HRESULT PresentEx(const RECT* src, const RECT* dst, HWND window, const void* dirty, DWORD flags);
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface);
  HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dest);
  HRESULT BeginScene();
  HRESULT EndScene();

  // Resources.
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* shared);
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vb,
                             HANDLE* shared);
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** ib,
                            HANDLE* shared);
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD msQuality,
                             BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared);
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                    DWORD msQuality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared);
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE* shared);
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl);
  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader);
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader);
  HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query);

  // Transfers between surfaces.
  HRESULT UpdateSurface(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst, const POINT* dstPoint);
  HRESULT UpdateTexture(IDirect3DBaseTexture9* src, IDirect3DBaseTexture9* dst);
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest);
  HRESULT StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst, const RECT* dstRect,
                      D3DTEXTUREFILTERTYPE filter);

  // Targets, viewport, scissor, clears.
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface);
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface);
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface);
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface);
  HRESULT SetViewport(const D3DVIEWPORT9* viewport);
  HRESULT GetViewport(D3DVIEWPORT9* viewport);
  HRESULT SetScissorRect(const RECT* rect);
  HRESULT GetScissorRect(RECT* rect);
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);

  // States.
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value);
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);
  HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture);
  HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture);

  // Shaders and constants.
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader);
  HRESULT GetVertexShader(IDirect3DVertexShader9** shader);
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader);
  HRESULT GetPixelShader(IDirect3DPixelShader9** shader);
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count);
  HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count);
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count);
  HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count);

  // Vertex input and draws.
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl);
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl);
  HRESULT SetFVF(DWORD fvf);
  HRESULT GetFVF(DWORD* fvf);
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride);
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** vb, UINT* offset, UINT* stride);
  HRESULT SetStreamSourceFreq(UINT stream, UINT setting);
  HRESULT GetStreamSourceFreq(UINT stream, UINT* setting);
  HRESULT SetIndices(IDirect3DIndexBuffer9* ib);
  HRESULT GetIndices(IDirect3DIndexBuffer9** ib);
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primCount);
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT primCount);
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primCount, const void* data, UINT stride);
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primCount,
                                 const void* indices, D3DFORMAT indexFormat, const void* data, UINT stride);

  ~IDirect3DDevice9Ex() override;

  DeviceState* state = nullptr;
};

class IDirect3D9Ex : public IUnknown {
 public:
  UINT GetAdapterCount();
  // The GL implementation is known only through a context: until this process
  // has made a device, D3DERR_NOTAVAILABLE.
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* out);
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format);
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out);
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out);
  UINT GetAdapterModeCountEx(UINT adapter, const D3DDISPLAYMODEFILTER* filter);
  HRESULT EnumAdapterModesEx(UINT adapter, const D3DDISPLAYMODEFILTER* filter, UINT mode, D3DDISPLAYMODEEX* out);
  HRESULT GetAdapterDisplayModeEx(UINT adapter, D3DDISPLAYMODEEX* out, D3DDISPLAYROTATION* rotation);
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat);
  HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* params, D3DDISPLAYMODEEX* fullscreenMode,
                         IDirect3DDevice9Ex** device);
};

HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** out);

// Bytes of shader code as CreateVertexShader and CreatePixelShader read it; 0
// unless the first `available` bytes hold complete, well-formed code. Like
// Direct3D byte code it carries its own end, so a reader of stored code checks
// with this that the code ends where its store says before handing it over.
UINT shader_code_size(const void* code, size_t available);
