// What the effect draws share with the start-up that makes it.
#pragma once

#include "d3d9.h"

struct Shader;
struct Texture;
struct VBuffer;
struct IBuffer;

struct CommonFxResources {
  Texture* blendTex;
  Texture* glowTex;
  Texture* lightningTex;
  Shader* trailShader;
  Shader* blendPartShader;
  Shader* glowPartShader;
  Shader* postBlendShader;    // OIT only
  Shader* downsampleZShader;  // OIT only
  IDirect3DVertexDeclaration9* trailDecl;
  IDirect3DVertexDeclaration9* particleDecl;
  VBuffer* quadVB;  // the four corners as short2
  IBuffer* quadIB;
};

extern CommonFxResources common_fx;
