// The shader table: records shared by file and define list, created from the
// cache or compiled, given back by reference count, and recompiled by hot
// reload, which keeps the old pair drawing when the new source does not compile.
#include "d3d_shaders.h"

#include <cstdlib>
#include <cstring>

#include "d3d_device.h"
#include "fileNotify.h"
#include "misc/qy_fatal.h"
#include "misc/qy_messages.h"
#include "misc/qy_paths.h"
#include "misc/qy_utils.h"
#include "startUpStop.h"
#include "shader_internal.h"

Shader shader_table[MAX_SHADERS];
bool shader_reload_active;
D3DCompileFn shader_compile_fn;
D3DDisassembleFn shader_disassemble_fn;

// The HLSL compiler ships inside the render layer rather than as a library
// file; QY_NO_SHADER_COMPILER stands for a machine that lacks it, where every
// shader must come from its cache.
void load_shader_compiler() {
  if (getenv("QY_NO_SHADER_COMPILER")) {
    shader_compile_fn = nullptr;
    shader_disassemble_fn = nullptr;
    debug("no shader compiler");
    return;
  }
  shader_compile_fn = &D3DCompile;
  shader_disassemble_fn = &D3DDisassemble;
  debug("shader compiler available");
}

bool shader_compiler_loaded() { return shader_compile_fn != nullptr; }

void add_shader_dependency(Shader& s, const char* name) {
  ShaderDep& d = s.deps.push();
  d.name = name;
  d.realPath = get_real_path(name);
  d.modTime = shader_compile_fn ? vfs_mod_time(name) : 0;
}

bool Shader::needsReload() const {
  if (deps.empty()) return true;
  for (const ShaderDep& d : deps)
    if (was_real_file_changed(d.realPath) && vfs_mod_time(d.name) != d.modTime) return true;
  return false;
}

void Shader::clear() {
  deps.clear();
  if (vs) vs->Release();
  if (ps) ps->Release();
  vs = nullptr;
  ps = nullptr;
  refcount = 0;
  ASSERT(empty());
}

static bool same_defines(const char* a, const char* b) {
  int n = define_list_size(a);
  return n == define_list_size(b) && memcmp(a ? a : "", b ? b : "", size_t(n)) == 0;
}

Shader* find_shader(const char* file, const char* defines) {
  for (Shader& s : shader_table)
    if (s.vs && strcmp(s.file, file) == 0 && same_defines(s.defines, defines)) return &s;
  return nullptr;
}

static void copy_defines(Shader& s, const char* defines) {
  constexpr int BS = SHADER_DEFINES_SIZE;
  int l = define_list_size(defines);
  ASSERT(l<BS);
  memset(s.defines, 0, sizeof s.defines);
  if (defines) memcpy(s.defines, defines, size_t(l));
}

Shader* create_shader(const char* file, const char* defines) {
  start_up_stop_point();  // between shaders: a close during the start-up stops it here
  if (Shader* s = find_shader(file, defines)) {
    s->refcount++;
    return s;
  }
  Shader* s = nullptr;
  for (Shader& r : shader_table)
    if (!r.vs) {
      s = &r;
      break;
    }
  if (!s) fatal("reached maximum shader count!");
  s->file = file;
  copy_defines(*s, defines);
  if (load_shader_from_cache(*s) || (shader_compile_fn && compile_shader(s))) {
    s->refcount++;
    return s;
  }
  s->clear();
  fatal("can't create shader from %s'%s'", shader_compile_fn ? "" : "cache for ", file);
}

void destroy_shader(Shader* s) {
  if (!s) return;
  ASSERT(s->refcount>0);
  if (--s->refcount == 0) s->clear();
}

// Recompiles one record; on failure the previous pair goes back in.
static void reload_shader(Shader& s) {
  IDirect3DVertexShader9* oldVs = s.vs;
  IDirect3DPixelShader9* oldPs = s.ps;
  s.vs = nullptr;
  s.ps = nullptr;
  if (compile_shader(&s)) {
    debug("reloaded shader '%s'", s.file.ptr());
    oldVs->Release();
    if (oldPs) oldPs->Release();
    return;
  }
  char text[600];
  append_error_message(sformat(text, "FAILED to reload shader '%s'", s.file.ptr()), -1);
  if (s.vs) s.vs->Release();
  if (s.ps) s.ps->Release();
  s.vs = oldVs;
  s.ps = oldPs;
}

void reload_shaders(bool all) {
  if (!shader_compile_fn) return;
  for (Shader& s : shader_table) {
    if (!s.vs || (!all && !s.needsReload())) continue;
    if (!shader_reload_active) {
      shader_reload_active = true;
      set_error_message(nullptr);
    }
    reload_shader(s);
  }
  shader_reload_active = false;
}

void close_shaders() {
  for (Shader& s : shader_table) s.clear();
  shader_compile_fn = nullptr;
  shader_disassemble_fn = nullptr;
}
