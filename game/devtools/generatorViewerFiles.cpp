// The generator scripts the viewer offers, as the virtual file system lists them.
#include <physfs.h>

#include <cstring>

#include "generatorViewerMode.h"

namespace {

constexpr const char* EXTENSION = ".zell";

bool is_script(const char* path) {
  size_t n = strlen(path), e = strlen(EXTENSION);
  // Compares the tail only, and case counts: "oak.ZELL" is not a script.
  return n > e && strcmp(path + n - e, EXTENSION) == 0;
}

}  // namespace

void list_generator_scripts(const char* folder, DynArray<String>& out) {
  char** entries = PHYSFS_enumerateFiles(folder);
  for (char** e = entries; e && *e; e++) {
    TempString<1024> path;
    sformat(path.buf, "%s/%s", folder, *e);
    PHYSFS_Stat stat;
    // The directory test comes first, so a folder named "x.zell" is searched and not listed. A
    // file "pcgen/trees/oak.zell" is added as "pcgen/trees/oak".
    if (PHYSFS_stat(path.buf, &stat) && stat.filetype == PHYSFS_FILETYPE_DIRECTORY)
      list_generator_scripts(path.buf, out);
    else if (is_script(path.buf))
      out.push(String(path.buf, int(strlen(path.buf) - strlen(EXTENSION))));
  }
  // The names belong to this list, so it is freed after the last use of an entry.
  PHYSFS_freeList(entries);
}
