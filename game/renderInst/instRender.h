// Instanced mesh renderers: one per mesh, each collecting fixed-size instance
// records during a pass (in 4080-byte blocks of the shared pool) and drawing
// them all with hardware instancing, one draw per streaming buffer. The mesh
// file names its renderer class; the subclasses differ only in the instance
// records they feed the mesh's shader on stream 1. Main thread only.
#pragma once

#include <cstdint>

#include "cont/qy_chainBuf.h"
#include "cont/qy_dynArray.h"
#include "d3d_tables.h"
#include "misc/qy_color.h"
#include "misc/qy_vec4.h"

struct Mesh;
struct Shader;

class InstRender {
 public:
  ChainBuf<uint8_t> instances;  // records of the current pass
  Mesh* mesh = nullptr;
  Shader* shader = nullptr;        // scene pass
  Shader* shadowShader = nullptr;  // shadow passes (SHADOW defined)
  IDirect3DVertexDeclaration9* vdecl = nullptr;
  Texture* texture = nullptr;  // sampler 0, or none

  static bool renderShadow;  // the current pass draws into a shadow map

  InstRender();
  InstRender(const InstRender&) = delete;
  InstRender& operator=(const InstRender&) = delete;
  virtual ~InstRender();
  // The per-instance elements, all on stream 1.
  virtual const VDeclElem* getInstanceFormat(int& count) const = 0;
  virtual int getInstanceSize() const = 0;

  // Takes over the caller's mesh reference.
  void init(Mesh* m);
  void init(const char* file);
  // Draws the queued records; clear returns their blocks to the pool.
  void render(bool clear);
  void close();
  // Room for one record of the pass.
  void* addInstance() { return instances.alloc(uint32_t(getInstanceSize())); }
};

class SimpleInstRender : public InstRender {
 public:
  const VDeclElem* getInstanceFormat(int& count) const override;
  int getInstanceSize() const override { return 52; }
};

class MorphInstRender : public InstRender {
 public:
  const VDeclElem* getInstanceFormat(int& count) const override;
  int getInstanceSize() const override { return 56; }
};

class SplineInstRender : public InstRender {
 public:
  const VDeclElem* getInstanceFormat(int& count) const override;
  int getInstanceSize() const override { return 72; }
};

class BuildingInstRender : public InstRender {
 public:
  const VDeclElem* getInstanceFormat(int& count) const override;
  int getInstanceSize() const override { return 24; }
};

// The instance elements of the Simple and Spline records, which the rigid and
// spline point-cloud models use too.
extern const VDeclElem simple_instance_elems[5];
extern const VDeclElem spline_instance_elems[8];

extern DynArray<InstRender*> inst_renderers;

// Copies a chain's records into the started `common_vb_writer` in runs that
// fit, flushing (without ending) whenever its buffer is full.
void write_chain_records(const ChainBlock* first, int recordSize);

// The renderer of mesh "<name>.r3d", made on first request. Null for a null or
// empty name; fatal when the mesh's class is not `expectedClass` or unknown.
InstRender* get_inst_renderer(const char* name, const char* expectedClass);

// Forgets the last-bound shader, declaration and texture.
void start_inst_render();
// Switches instancing off.
void end_inst_render();
// Draws the pass: point-cloud models, the queued triangles, every renderer.
void managed_inst_render();
// Queues one flat-shaded triangle, wound a, c, b.
void draw_shaded_triangle(__m128 a, __m128 b, __m128 c, D3dColor colour);

// Start-up after the device exists and shutdown: the point-cloud shared
// resources and classes, the triangle declaration and the shared shaders.
void init_inst_render_internals();
void close_inst_render_internals();
