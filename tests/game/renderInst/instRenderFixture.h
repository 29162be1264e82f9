// A headless device with the shared writer (small buffers, so a few dozen
// instances fill one), the build's program folder mounted for the shared
// shaders, and small test meshes of each class written into the scratch folder.
#pragma once

#include <string>
#include <vector>

#include "dx9_fixture.h"
#include "instRender.h"
#include "r3dWriter.h"

struct Texture;

class InstRenderTest : public Dx9Test {
 protected:
  static constexpr int WRITER_BYTES = 1040;  // 20 Simple records
  void SetUp() override;
  void TearDown() override;
};

// A square of half-size 0.04 in the x-y plane around the origin, position only,
// with the given class and shader; extra elements pad the declaration.
R3dMesh square_mesh(const char* renderClass, const char* shader, int extraElements = 0);
void write_mesh_file(const char* name, const R3dMesh& m);

// Clear to `empty`, draw, read back: A8R8G8B8 words, row 0 at the top.
std::vector<uint32_t> draw_and_read(Texture* target, uint32_t empty, void (*draw)());
