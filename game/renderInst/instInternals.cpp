// Start-up and shutdown of the renderers' shared resources. Kept apart so a
// program part that replaces both can still use the rest.
#include <cstring>

#include "appSettings.h"
#include "d3d_shaders.h"
#include "instLodParams.h"
#include "instManaged.h"
#include "pcloudBrushes.h"
#include "pcloudRender.h"

namespace {

enum : uint8_t { FLOAT3 = 3, COLOUR = 5, POSITION = 0, NORMAL = 1, COLOR = 2 };

const VDeclElem shaded_triangle_elems[] = {
    {0, 0, FLOAT3, POSITION, 0}, {12, 0, COLOUR, NORMAL, 0}, {16, 0, COLOUR, COLOR, 0}, {0, 255, 0, 0, 0}};

// The scene variant and, at high quality, the shadow one; low quality adds
// LOW_MODE and has no shadow variant.
InstShaderPair compile_pair(const char* file, const char* define) {
  char list[SHADER_DEFINES_SIZE];
  int n = define_list_size(define) - 1;
  memcpy(list, define, size_t(n));
  bool high = gfx_quality == 1;
  const char extra[] = "SHADOW\0 1\0";
  const char low[] = "LOW_MODE\0 1\0";
  if (!high) {
    memcpy(list + n, low, sizeof low);
    return {create_shader(file, list), nullptr};
  }
  memcpy(list + n, extra, sizeof extra);
  return {create_shader(file, define), create_shader(file, list)};
}

void release_pair(InstShaderPair& p) {
  if (p.scene) destroy_shader(p.scene);
  if (p.shadow) destroy_shader(p.shadow);
  p = {};
}

}  // namespace

void init_inst_render_internals() {
  init_quad_ibuf();
  init_brush_texture();
  pcloud_rigid.init();
  pcloud_spline.init();
  shaded_triangle_decl = get_vdecl(shaded_triangle_elems);
  inst_shaders.rigid = compile_pair("uberPCloud.sh", "INST_RIGID\0 1\0");
  inst_shaders.spline = compile_pair("uberPCloud.sh", "INST_SPLINE\0 1\0");
  inst_shaders.plain = compile_pair("uber.sh", "INST_NONE\0 1\0");
}

void close_inst_render_internals() {
  for (InstRender* r : inst_renderers) delete r;
  inst_renderers.clear();
  pcloud_rigid.clear();
  pcloud_spline.clear();
  shaded_triangles.clear();
  close_quad_ibuf();
  release_pair(inst_shaders.rigid);
  release_pair(inst_shaders.spline);
  release_pair(inst_shaders.plain);
  shaded_triangle_decl = nullptr;
}
