// Textures shared by name. `get_texture` returns the one record loaded for a
// name and counts its users; reloads move the new image into the same record
// so that `Texture*` pointers held elsewhere stay valid. Main thread only.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "d3d_tables.h"

struct TextureCacheEntry {
  Texture* tex;
  int refcount;     // the entry is removed when it reaches 0
  String name;      // as given to get_texture
  String realPath;  // native path, for the change test
  int64_t modTime;  // virtual-file-system time at load or last reload
};

extern DynArray<TextureCacheEntry> texture_cache;

Texture* get_texture(const char* name, bool mustExist);
void free_texture(Texture* t);
void free_all_textures();
void reload_textures(bool all);
// Failures are fatal.
Texture* load_dds_texture(const char* path);
// The same without ending the game: null, with the message in error, on failure.
Texture* try_load_dds_texture(const char* path, String& error);
