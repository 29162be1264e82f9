/*
 * Brings up the device, the shared program folder, the vertex writer and the instance renderers
 * for a test, and takes them down again in an order that respects who holds what. Tests build a
 * small square mesh in memory, write it out as a mesh file and let the renderer lookup load it
 * from there. They then draw into a target and check the pixels read back.
 */
#include "instRenderFixture.h"

#include <physfs.h>

#include <cstring>

#include "d3d_render.h"
#include "dynVB.h"
#include "mesh.h"

void InstRenderTest::SetUp() {
  Dx9Test::SetUp();
  // Mounted at the end of the search path, so a file of the same name in an earlier entry is found
  // first.
  PHYSFS_mount(GAME_DATA_DIR, nullptr, 1);
  init_common_vb_writer(4, WRITER_BYTES);
  start_inst_render();
}

void InstRenderTest::TearDown() {
  // Renderers go before the meshes because each holds a reference to its mesh. The list is emptied
  // too, or the next test would find dangling pointers.
  for (InstRender* r : inst_renderers) delete r;
  inst_renderers.clear();
  free_all_meshes();
  close_common_vb_writer();
  PHYSFS_unmount(GAME_DATA_DIR);
  Dx9Test::TearDown();
}

// A vertex is three floats of position and one spare float, 16 bytes. The extra elements differ
// from one another only in their last field, so they lengthen the declaration while the vertex
// data stays the same.
R3dMesh square_mesh(const char* renderClass, const char* shader, int extraElements) {
  R3dMesh m;
  m.shader = shader;
  m.renderClass = renderClass;
  m.elements.push_back({0, 0, 3, 0, 0});
  for (int i = 0; i < extraElements; i++) m.elements.push_back({12, 0, 1, 3, uint8_t(i)});
  m.stride = 16;
  const float v[4][4] = {{-0.04f, -0.04f, 0, 0}, {-0.04f, 0.04f, 0, 0}, {0.04f, 0.04f, 0, 0}, {0.04f, -0.04f, 0, 0}};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(v);
  m.vertices.assign(p, p + sizeof v);
  // Two triangles sharing the diagonal from corner 0 to corner 2, both wound the same way.
  m.indices = {0, 1, 2, 0, 2, 3};
  return m;
}

void write_mesh_file(const char* name, const R3dMesh& m) { write_text_file(name, r3d_bytes(m)); }

// draw takes no arguments and cannot capture, so what it needs comes through globals. A failed
// read returns an empty vector, which callers should check before indexing.
std::vector<uint32_t> draw_and_read(Texture* target, uint32_t empty, void (*draw)()) {
  set_render_target(target, 0, false);
  clear_view_color(empty);
  set_cull_mode(0);
  draw();
  int pitch = 0, w = get_texture_width(target), h = get_texture_height(target);
  std::vector<uint32_t> px(size_t(w * h));
  auto* p = static_cast<const uint8_t*>(read_render_target(target, pitch));
  if (!p) return {};
  for (int y = 0; y < h; y++) memcpy(&px[size_t(y * w)], p + y * pitch, size_t(w) * 4);
  end_read_render_target(target);
  return px;
}
