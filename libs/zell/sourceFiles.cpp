// The modules of a compilation: adding files and folders, loading texts.
// Files are read through the virtual file system; a text is loaded once into
// the pool and lives as long as the context, since identifiers point into it.
#include <physfs.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"

#include "zell/diagnostics.h"
#include "zell/symbols.h"

namespace {

// Longest path of a listed folder entry, and the largest text a module may have:
// larger files are hostile or mistaken, and the pool could not hold them.
constexpr int DIR_ENTRY_PATH_MAX = 511;
constexpr PHYSFS_sint64 MODULE_TEXT_MAX = 64 << 20;

bool ends_with_zell(const char* name) {
  size_t n = strlen(name);
  return n >= 5 && strcasecmp(name + n - 5, ".zell") == 0;
}

struct DirListing {
  DynArray<String> files, folders;
};

// Byte order; a name that is a prefix of another comes first.
int compare_paths(void*, const void* a, const void* b) {
  return strcmp(*static_cast<const String*>(a), *static_cast<const String*>(b));
}

void list_dir(const char* folder, DirListing* out) {
  char** names = PHYSFS_isInit() ? PHYSFS_enumerateFiles(folder) : nullptr;
  if (!names) return;
  for (char** n = names; *n; n++) {
    if ((*n)[0] == '.') continue;
    char path[DIR_ENTRY_PATH_MAX + 1];
    int len = snprintf(path, sizeof path, "%s/%s", folder, *n);
    if (len < 0 || len > DIR_ENTRY_PATH_MAX) continue;
    PHYSFS_Stat st;
    if (!PHYSFS_stat(path, &st)) continue;
    if (st.filetype == PHYSFS_FILETYPE_DIRECTORY) out->folders.push(String(path, len));
    else if (ends_with_zell(*n)) out->files.push(String(path, len));
  }
  PHYSFS_freeList(names);
  out->files.sort(compare_paths, nullptr);
  out->folders.sort(compare_paths, nullptr);
}

}  // namespace

int ZellSymbols::addSourceFile(const char* path) {
  if (!path) return -1;
  return addSourceFile(NameSlice{path, int32_t(strlen(path))});
}

int ZellSymbols::addSourceFile(NameSlice path) {
  int index = 0;
  for (ZellModule& m : modules) {
    if (index > EXTERN_MODULE && m.path == path) return index;
    index++;
  }
  ZellModule m{};
  m.path = copyString(path.chars, path.length);
  m.index = index;
  m.body = new_node<AstSeq>(pool, {int16_t(index), 1, 1});
  modules.append(m);
  return index;
}

// An empty name would list the root of the file system as "/name" paths.
void ZellSymbols::addSourceDir(const char* folder, int importer) {
  if (folder && *folder) addSourceDirFiles(folder, 0, importer);
}

void ZellSymbols::addImport(int importer, int imported) {
  if (importer < 0 || importer >= modules.count() || imported < 0) return;
  module(importer).imports.append(pool, imported);
}

void ZellSymbols::addSourceDirFiles(const char* folder, int depth, int importer) {
  // Paths are bounded, so is the depth; the bound only matters for odd mounts.
  if (depth > DIR_ENTRY_PATH_MAX / 2) return;
  DirListing dir;
  list_dir(folder, &dir);
  for (const String& f : dir.files) addImport(importer, addSourceFile(NameSlice{f.ptr(), f.len()}));
  for (const String& d : dir.folders) addSourceDirFiles(d, depth + 1, importer);
}

bool ZellSymbols::loadModule(int index) {
  if (index < 0 || index >= modules.count()) return false;
  ZellModule& m = module(index);
  if (m.text) return true;
  if (m.failed) return false;
  // A path with a NUL byte (from a string literal) names no file; without a
  // virtual file system nothing can be opened.
  bool nameOk = m.path.chars && memchr(m.path.chars, 0, size_t(m.path.length)) == nullptr && PHYSFS_isInit();
  PHYSFS_File* file = nameOk ? PHYSFS_openRead(m.path.chars) : nullptr;
  const char* failure = file ? readModuleText(m, file) : "can't open file %.*s";
  if (file) PHYSFS_close(file);
  if (!failure) return true;
  m.failed = 1;
  report_at(*this, DIAG_ERROR, -1, 0, 0, failure, m.path.length, m.path.chars);
  return false;
}

const char* ZellSymbols::readModuleText(ZellModule& m, PHYSFS_File* file) {
  PHYSFS_sint64 length = PHYSFS_fileLength(file);
  if (length < 0) return "error reading file %.*s";
  if (length > MODULE_TEXT_MAX) return "not enough memory to load %.*s";
  char* text = static_cast<char*>(pool.alloc(size_t(length) + 1, 1));
  if (PHYSFS_readBytes(file, text, PHYSFS_uint64(length)) != length) return "error reading file %.*s";
  text[length] = 0;
  m.text = text;
  m.textLength = int32_t(length);
  return nullptr;
}
