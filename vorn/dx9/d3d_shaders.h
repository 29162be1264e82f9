// Shaders: one HLSL file with the entry points "vsh" and "psh", compiled for
// shader model 3 with a define list, shared by reference count from a fixed
// table of 256 records. The byte code of both stages is cached per file and
// define list in "cache/<file><suffix>.cache"; without a compiler every shader
// must come from its cache. Main thread only.
//
// A define list is a run of NUL-terminated strings taken in pairs, name then
// value, ended by an empty string ("INST\0 1\0\0"); a null list is empty.
#pragma once

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "d3d9.h"

enum : int {
  MAX_SHADERS = 256,
  SHADER_DEFINES_SIZE = 512,  // a define list with both final NULs must be shorter
};
constexpr uint32_t SHADER_CACHE_MAGIC = 0x20100715;

struct ShaderDep {
  String name;      // virtual path
  String realPath;  // native path
  int64_t modTime;  // virtual-file-system time; 0 when no compiler was loaded
};

struct Shader {
  IDirect3DVertexShader9* vs;  // the record is in use exactly when vs is not null
  IDirect3DPixelShader9* ps;
  String file;  // virtual path as given; kept after the record empties until it is reused
  char defines[SHADER_DEFINES_SIZE];
  DynArray<ShaderDep> deps;  // the source first, then each include opened
  int refcount;

  bool empty() const { return !vs && !ps; }
  // Gives up the dependencies, both shaders and every reference; the file stays.
  void clear();
  // A dependency changed on disk (or there are none to tell).
  bool needsReload() const;
};

extern Shader shader_table[MAX_SHADERS];
extern bool shader_reload_active;

Shader* create_shader(const char* file, const char* defines);
void destroy_shader(Shader* s);
void reload_shaders(bool all);
Shader* find_shader(const char* file, const char* defines);
void load_shader_compiler();
bool shader_compiler_loaded();
void close_shaders();

// Bytes of a define list up to and including its final empty string.
int define_list_size(const char* defines);
// "cache/<file><suffix>.cache", the suffix "@<string>" for every string of the
// list with characters outside A-Z, a-z, 0-9 turned into '_'.
String shader_cache_path(const char* file, const char* defines);
