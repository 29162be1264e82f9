// The shader cache file, one per shader file and define list, little-endian:
//   uint32 magic 0x20100715, uint32 depsBytes, uint32 vsBytes, uint32 psBytes,
//   the dependency names (each NUL-terminated, then one more NUL),
//   the vertex byte code, the pixel byte code.
// It is read through the virtual file system and written under the program
// folder. While a compiler is loaded a cache older than any dependency is
// stale; without one the cache is all there is, so it is used as it stands.
#include <physfs.h>

#include <cstdio>
#include <cstring>

#include "d3d_device.h"
#include "misc/qy_fatal.h"
#include "misc/qy_paths.h"
#include "misc/qy_streams.h"
#include "shader_internal.h"

int define_list_size(const char* defines) {
  if (!defines) return 1;
  const char* p = defines;
  while (*p) p += strlen(p) + 1;
  return int(p - defines) + 1;
}

static bool is_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

String shader_cache_path(const char* file, const char* defines) {
  DynArray<char> path;
  auto add = [&path](const char* s) { path.append(int(strlen(s)), s); };
  add("cache/");
  add(file);
  for (const char* p = defines; p && *p; p += strlen(p) + 1) {
    path.push('@');
    for (const char* c = p; *c; c++) path.push(is_alnum(*c) ? *c : '_');
  }
  add(".cache");
  return String(path.data, path.num);
}

int64_t vfs_mod_time(const char* path) {
  PHYSFS_Stat st;
  return PHYSFS_stat(path, &st) ? int64_t(st.modtime) : -1;
}

// The block's names, each of which must end inside the block.
static bool read_dependencies(Shader& s, const DynArray<char>& block) {
  int at = 0;
  while (at < block.num && block[at]) {
    const char* end = static_cast<const char*>(memchr(block.data + at, 0, size_t(block.num - at)));
    if (!end) return false;
    add_shader_dependency(s, block.data + at);
    at = int(end - block.data) + 1;
  }
  return true;
}

// Header fields and blocks, each size bounded by the bytes the file still holds.
struct CacheContents {
  DynArray<char> deps;
  DynArray<uint8_t> vs, ps;
};

static bool read_cache_file(const char* path, CacheContents& c) {
  PhysFSFileInputStream in;
  if (!in.open(path)) return false;
  try {
    uint32_t magic, depsBytes, vsBytes, psBytes;
    in.get(magic);
    if (magic != SHADER_CACHE_MAGIC) return false;
    in.get(depsBytes);
    in.get(vsBytes);
    in.get(psBytes);
    if (uint64_t(depsBytes) + vsBytes + psBytes > uint64_t(in.bytesLeft())) return false;
    c.deps.append(int(depsBytes));
    c.vs.append(int(vsBytes));
    c.ps.append(int(psBytes));
    in.read(c.deps.data, int(depsBytes));
    in.read(c.vs.data, int(vsBytes));
    in.read(c.ps.data, int(psBytes));
  } catch (const InputStream::Exception&) {
    return false;
  }
  return true;
}

static bool is_stale(const Shader& s, const char* cachePath) {
  int64_t cacheTime = vfs_mod_time(cachePath);
  for (const ShaderDep& d : s.deps)
    if (d.modTime > cacheTime) return true;
  return false;
}

// The device reads code up to the end the code itself names; stored code whose
// end is not where the file says would make it read past the block.
static bool code_fits(const DynArray<uint8_t>& code) {
  return shader_code_size(code.data, size_t(code.num)) == UINT(code.num);
}

static bool create_shader_pair(Shader& s, const CacheContents& c) {
  if (c.vs.empty() || c.ps.empty() || !code_fits(c.vs) || !code_fits(c.ps)) return false;
  if (FAILED(d3d->CreateVertexShader(reinterpret_cast<const DWORD*>(c.vs.data), &s.vs))) {
    s.vs = nullptr;
    return false;
  }
  if (FAILED(d3d->CreatePixelShader(reinterpret_cast<const DWORD*>(c.ps.data), &s.ps))) {
    s.vs->Release();
    s.vs = nullptr;
    s.ps = nullptr;
    return false;
  }
  return true;
}

bool load_shader_from_cache(Shader& s) {
  String path = shader_cache_path(s.file, s.defines);
  s.deps.clear();
  CacheContents c;
  if (!read_cache_file(path, c) || !read_dependencies(s, c.deps)) return false;
  if (shader_compile_fn && is_stale(s, path)) return false;
  if (!create_shader_pair(s, c)) return false;
  debug("loaded shader '%s' from cache", s.file.ptr());
  return true;
}

static void write_cache_file(StdFileOutputStream& out, const Shader& s, ID3DBlob* vsCode, ID3DBlob* psCode) {
  uint32_t depsBytes = 1;
  for (const ShaderDep& d : s.deps) depsBytes += uint32_t(d.name.len()) + 1;
  out.put(SHADER_CACHE_MAGIC);
  out.put(depsBytes);
  out.put(uint32_t(vsCode->GetBufferSize()));
  out.put(uint32_t(psCode->GetBufferSize()));
  for (const ShaderDep& d : s.deps) out.write(d.name.ptr(), d.name.len() + 1);
  out.put(uint8_t(0));
  out.write(vsCode->GetBufferPointer(), int(vsCode->GetBufferSize()));
  out.write(psCode->GetBufferPointer(), int(psCode->GetBufferSize()));
}

// The folders a path names before its last '/', made as needed: a fresh
// program folder has no cache folder, and every start would compile again.
static void make_parent_folders(const PathString& path) {
  PathString folder = path;
  char* slash = strrchr(folder.buf, '/');
  if (!slash) return;
  *slash = 0;
  create_folders(folder.buf);
}

// A cache that cannot be written is skipped; a partly written one is removed.
void write_shader_cache(const Shader& s, ID3DBlob* vsCode, ID3DBlob* psCode) {
  PathString path = make_full_path(shader_cache_path(s.file, s.defines));
  if (!path.buf[0]) return;
  make_parent_folders(path);
  StdFileOutputStream out;
  if (!out.open(path.buf, "wb")) return;
  bool ok = true;
  try {
    write_cache_file(out, s, vsCode, psCode);
  } catch (const OutputStream::Exception&) {
    ok = false;
  }
  ok = ok && fflush(out.file) == 0;
  out.close();
  if (!ok) remove(path.buf);
}
