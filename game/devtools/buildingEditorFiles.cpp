// Scheme files under "buildings". The reader keeps the scheme when a file is
// damaged and the writer replaces a file only once the new one is complete;
// here the editor only reports, naming the file, and keeps a name the virtual
// file system would refuse from reaching the native path.
#include <physfs.h>

#include <cstring>

#include "buildingEditor.h"
#include "misc/qy_paths.h"
#include "misc/qy_utils.h"

void BuildingEditor::loadScheme(const char* name) {
  fileName = name;
  TempString<300> path;
  sformat(path.buf, "buildings/%s", name);
  String error;
  bool ok = scheme->load(path.buf, &error);
  TempString<1024> text;
  sformat(text.buf, ok ? "Loaded %s\n%s" : "Error loading building scheme file %s\n%s", fileName.ptr(), error.ptr());
  setMessage(text.buf, ok ? 1.0f : 3.0f);
  rebuildWorld = true;
  clearUndo();
  if (ok) fitCamera();
  closeFileList = true;
}

static bool has_bld_extension(const char* name) {
  size_t n = std::strlen(name);
  return n > 3 && std::strcmp(name + n - 4, ".bld") == 0;
}

void BuildingEditor::saveScheme(const char* name) {
  TempString<300> file;
  sformat(file.buf, has_bld_extension(name) ? "%s" : "%s.bld", name);
  fileName = file.buf;
  scheme->trim();
  PHYSFS_mkdir("buildings");
  TempString<320> path;
  sformat(path.buf, "buildings/%s", fileName.ptr());
  bool ok = is_safe_virtual_path(fileName.ptr()) && scheme->save(path.buf);
  TempString<400> text;
  sformat(text.buf, ok ? "Saved to %s" : "Error saving building scheme file %s", fileName.ptr());
  setMessage(text.buf, ok ? 1.0f : 3.0f);
  closeFileList = true;
}
