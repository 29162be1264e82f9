// Meshes: one static vertex buffer and one 16-bit index buffer read from a
// mesh file, with the names and vertex layout an instanced renderer needs.
// `get_mesh` shares them by path; reloads re-read files into the same Mesh
// objects. Main thread only.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "d3d_tables.h"

class InputStream;

constexpr uint32_t MESH_FILE_VERSION = 0x14030200;

struct MeshRecord {
  uint8_t bytes[16];  // opaque to the renderer
};

struct Mesh {
  float bounds[4];  // as read
  VBuffer* vb;
  IBuffer* ib;
  int stride;
  int numVertices;
  int numTriangles;  // ib holds 3 x numTriangles indices
  DynArray<MeshRecord> records;
  String name;  // cache key: the path it was loaded from
  int refcount;
  DynArray<VDeclElem> vsd;  // without the end marker
  String shader;
  String renderClass;
  DynArray<String> textures;
  String realPath;
  int64_t modTime;  // -1 before loading
};

extern DynArray<Mesh*> mesh_cache;

Mesh* get_mesh(const char* path, bool mustExist);
Mesh* load_mesh(const char* path, bool mustExist);
void free_mesh(Mesh* m);
void free_all_meshes();
void reload_meshes(bool all);
// Throws the stream exception on every error.
void parse_mesh(InputStream& in, Mesh* m);
