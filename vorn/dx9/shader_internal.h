// What the shader table, the cache file and the compiler share inside the
// backend.
#pragma once

#include "d3d_shaders.h"
#include "d3dcompiler.h"

typedef HRESULT (*D3DCompileFn)(const void*, size_t, const char*, const D3D_SHADER_MACRO*, ID3DInclude*, const char*,
                                const char*, UINT, UINT, ID3DBlob**, ID3DBlob**);
typedef HRESULT (*D3DDisassembleFn)(const void*, size_t, UINT, const char*, ID3DBlob**);

// Both null while no compiler is loaded.
extern D3DCompileFn shader_compile_fn;
extern D3DDisassembleFn shader_disassemble_fn;

// Modification time of a virtual file; -1 when it cannot be examined.
int64_t vfs_mod_time(const char* path);
void add_shader_dependency(Shader& s, const char* name);

bool load_shader_from_cache(Shader& s);
void write_shader_cache(const Shader& s, ID3DBlob* vsCode, ID3DBlob* psCode);
bool compile_shader(Shader* s);
