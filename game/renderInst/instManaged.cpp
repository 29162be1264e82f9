// The per-pass draw of everything instanced that the renderers manage
// themselves: the point-cloud models, the queue of flat-shaded triangles and
// every mesh renderer, each with the scene or the shadow variant of its shader.
#include "d3d_render.h"
#include "dynVB.h"
#include "instLodParams.h"
#include "instManaged.h"
#include "instRenderCache.h"
#include "pcloudRender.h"

InstShaders inst_shaders;
IDirect3DVertexDeclaration9* shaded_triangle_decl = nullptr;

namespace {

Shader* pass_shader(const InstShaderPair& p) { return InstRender::renderShadow ? p.shadow : p.scene; }

void draw_models(const InstShaderPair& shaders, PCloudClass& models) {
  inst_bind_cache.bindShader(pass_shader(shaders));
  models.render(true);
  inst_bind_cache.decl.known = false;  // the models bind their own declaration
}

ShadedVertex shaded_vertex(__m128 p, D3dColor normal, D3dColor colour) {
  return {{getx(p), gety(p), getz(p)}, normal.u, colour.u};
}

void draw_triangles() {
  if (!shaded_triangles.first) return;
  inst_bind_cache.bindDecl(shaded_triangle_decl);
  common_vb_writer.start(dyn_vb_draw_prim, D3DPT_TRIANGLELIST, 0, int(sizeof(ShadedVertex)));
  write_chain_records(shaded_triangles.first, 3 * int(sizeof(ShadedVertex)));
  common_vb_writer.flush(true);
  shaded_triangles.clear();
}

}  // namespace

void managed_inst_render() {
  set_ibuf(quad_ibuf);
  draw_models(inst_shaders.rigid, pcloud_rigid);
  draw_models(inst_shaders.spline, pcloud_spline);
  inst_bind_cache.bindShader(pass_shader(inst_shaders.plain));
  draw_triangles();
  for (InstRender* r : inst_renderers) r->render(true);
}

void draw_shaded_triangle(__m128 a, __m128 b, __m128 c, D3dColor colour) {
  __m128 n = cross(c - a, b - a);
  n = n * rsqrt_approx(dot3(n, n)) * 0.5f + _mm_set1_ps(0.5f);
  D3dColor packed = vec4_to_color(_mm_and_ps(n, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))));
  auto* v = static_cast<ShadedVertex*>(shaded_triangles.alloc(3 * sizeof(ShadedVertex)));
  v[0] = shaded_vertex(a, packed, colour);
  v[1] = shaded_vertex(c, packed, colour);
  v[2] = shaded_vertex(b, packed, colour);
}
