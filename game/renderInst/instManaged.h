// The renderers' own shared state: the point-cloud and plain shaders of both
// passes and the queue of flat-shaded triangles with its declaration.
#pragma once

#include <cstdint>

#include "instRender.h"

struct InstShaderPair {
  Shader* scene = nullptr;
  Shader* shadow = nullptr;  // none at low quality
};

struct InstShaders {
  InstShaderPair rigid, spline, plain;
};
extern InstShaders inst_shaders;

// One corner of a queued triangle; three make a 60-byte record.
struct ShadedVertex {
  float pos[3];
  uint32_t normal;  // the unit normal n as n * 0.5 + 0.5: red x, green y, blue z; alpha 0
  uint32_t colour;
};
static_assert(sizeof(ShadedVertex) == 20);

extern ChainBuf<uint8_t> shaded_triangles;
extern IDirect3DVertexDeclaration9* shaded_triangle_decl;
