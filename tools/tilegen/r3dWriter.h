// Writes mesh files (".r3d"): version, body size, then the shader and class
// names, texture names, no records, bounds, the vertex elements, the vertices
// and 16-bit triangle indices. Used by the tile generator and by tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct R3dElement {
  uint16_t offset;
  uint8_t stream, type, usage, usageIndex;
};

struct R3dMesh {
  std::string shader;       // the shader file, without the "dr_" prefix
  std::string renderClass;  // "Simple", "Building", ...
  std::vector<std::string> textures;
  float bounds[4] = {0, 0, 0, 0};
  std::vector<R3dElement> elements;
  int stride = 0;
  std::vector<uint8_t> vertices;  // stride bytes each
  std::vector<uint16_t> indices;  // three per triangle
};

std::string r3d_bytes(const R3dMesh& m);
bool write_r3d(const char* path, const R3dMesh& m);
