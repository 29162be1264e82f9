/*
 * Loads DDS textures from the virtual file system and shares them through a cache keyed by name.
 * get_texture returns a cached texture or loads one, free_texture gives back one reference, and
 * the last one releases the texture. Loading reads the whole file, checks its header, creates the
 * texture and copies it level by level. reload_textures runs the same loading again for changed
 * files, but puts the new image behind the cached pointer, so holders of that pointer need not
 * fetch it again.
 */
#include "textures.h"

#include <physfs.h>
#include <strings.h>

#include <cstring>

#include "dds.h"
#include "fileNotify.h"
#include "imageFiles.h"
#include "misc/qy_fatal.h"
#include "misc/qy_messages.h"
#include "misc/qy_paths.h"
#include "misc/qy_utils.h"
#include "startUpStop.h"

DynArray<TextureCacheEntry> texture_cache;

namespace {

int64_t file_mod_time(const char* path) {
  PHYSFS_Stat st;
  return PHYSFS_stat(path, &st) ? int64_t(st.modtime) : -1;
}

// Formats without a %d simply ignore level. Text beyond 511 characters is cut off.
void set_error(String& error, const char* format, const char* path, int level = 0) {
  TempString<512> text;
  snprintf(text.buf, sizeof text.buf, format, path, level);
  error = text.buf;
}

// Block rows for DXT (bounded by the level's bytes in the file), texel rows
// from the tightly packed source for the rest.
void copy_level(const DdsLayout& d, int level, const uint8_t* src, uint8_t* dst, int pitch) {
  int w = d.width >> level, h = d.height >> level;
  if (!d.compressed) {
    for (int y = 0; y < h; y++) memcpy(dst + size_t(y) * size_t(pitch), src + size_t(y) * size_t(w) * size_t(d.texelBytes), size_t(w) * size_t(d.texelBytes));
    return;
  }
  // Small levels shift down to 0 but still take one block: width 4 at level 3 gives 0, raised to
  // 1, and (1 + 3) / 4 is 1. A 10 by 6 level with 8-byte blocks has rows of 3 blocks, 24 bytes,
  // and 2 such rows.
  int lw = w ? w : 1, lh = h ? h : 1;
  int rowBytes = (lw + 3) / 4 * d.blockBytes, rows = (lh + 3) / 4, left = dds_level_size(d, level);
  if (rowBytes > pitch) rowBytes = pitch;
  for (int y = 0; y < rows && left > 0; y++) {
    int n = rowBytes < left ? rowBytes : left;
    memcpy(dst + size_t(y) * size_t(pitch), src + size_t(y) * size_t(rowBytes), size_t(n));
    left -= n;
  }
}

bool upload_levels(Texture* t, const DdsLayout& d, const uint8_t* src, const char* path, String& error) {
  // Stops at the first level without bytes, even if the header names more. src moves on by each
  // level's size, as the levels lie back to back in the file.
  for (int l = 0; l < d.levels && dds_level_size(d, l) > 0; l++) {
    int pitch = 0;
    auto* dst = static_cast<uint8_t*>(lock_texture(t, pitch, l));
    if (!dst) {
      set_error(error, "error locking texture '%s' (level %d)", path, l);
      return false;
    }
    copy_level(d, l, src, dst, pitch);
    unlock_texture(t, l);
    src += dds_level_size(d, l);
  }
  return true;
}

int find_entry(const Texture* t) {
  for (int i = 0; i < texture_cache.size(); i++)
    if (texture_cache[i].tex == t) return i;
  return -1;
}

bool needs_reload(TextureCacheEntry& e, bool all) {
  // An entry without a name has no file to load from.
  if (e.refcount <= 0 || e.name.empty()) return false;
  if (!all) {
    // The watcher's report alone is not enough; the time must differ too. With all set, neither is
    // asked.
    if (!was_real_file_changed(e.realPath)) return false;
    int64_t now = file_mod_time(e.name);
    if (now == e.modTime) return false;
    e.modTime = now;
  }
  return true;
}

}  // namespace

Texture* try_load_dds_texture(const char* path, String& error) {
  start_up_stop_point();  // between files: a close during the start-up stops it here
  const size_t BS = 260;  // the longest native path
  size_t l = strlen(path);
  ASSERT(l<BS);
  DynArray<char> file;
  if (!read_file_to_array(path, file)) {
    set_error(error, "Error loading file '%s'", path);
    return nullptr;
  }
  DdsLayout d;
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data);
  if (!check_dds(bytes, file.size(), d)) {
    set_error(error, "Texture '%s' is not a DDS", path);
    return nullptr;
  }
  Texture* t = create_texture_record(d.width, d.height, d.levels, 0, d.format, D3DPOOL_DEFAULT);
  if (!t) {
    set_error(error, "Error creating texture from '%s'", path);
    return nullptr;
  }
  // The levels start right after the header. If one can't be locked, the half-filled texture is
  // released here, as no caller has seen it yet.
  if (!upload_levels(t, d, bytes + DDS_HEADER_BYTES, path, error)) {
    release_texture(t);
    return nullptr;
  }
  debug("loaded DDS texture '%s'", path);
  return t;
}

// For callers that can't go on without the texture: a failure goes to fatal with its message.
// Reloading uses try_load_dds_texture instead.
Texture* load_dds_texture(const char* path) {
  String error;
  Texture* t = try_load_dds_texture(path, error);
  if (!t) fatal("%s", error.ptr());
  return t;
}

Texture* get_texture(const char* name, bool) {
  // Names that differ only in ASCII case share one entry. Each call adds a reference, so each
  // needs its own free_texture.
  for (TextureCacheEntry& e : texture_cache)
    if (!strcasecmp(e.name, name)) {
      e.refcount++;
      return e.tex;
    }
  Texture* t = load_dds_texture(name);
  texture_cache.push({t, 1, String(name), String(get_real_path(name).buf), file_mod_time(name)});
  return t;
}

void free_texture(Texture* t) {
  // Null and textures that are not in the cache are ignored.
  int i = t ? find_entry(t) : -1;
  if (i < 0) return;
  // After two get_texture calls the count is 2: the first free leaves 1 and returns, the second
  // reaches 0 and releases the texture.
  if (--texture_cache[i].refcount > 0) return;
  release_texture(t);
  texture_cache.eraseFast(i, 1);
}

void free_all_textures() {
  // Counts are not looked at, so a Texture pointer from get_texture must not be used after this.
  for (TextureCacheEntry& e : texture_cache) release_texture(e.tex);
  texture_cache.clear();
}

// A file that went missing or was damaged keeps the old image and shows on
// the error bar; the stored time was updated first, so the next change of the
// file tries again.
void reload_textures(bool all) {
  for (TextureCacheEntry& e : texture_cache) {
    if (!needs_reload(e, all)) continue;
    debug("reloading %s", e.name.ptr());
    String error;
    Texture* fresh = try_load_dds_texture(e.name, error);
    if (!fresh) {
      append_error_message(error, -1);
      // One bad file does not keep the remaining entries from being reloaded.
      continue;
    }
    // e.tex itself stays the same pointer, the one get_texture has handed out.
    move_texture(e.tex, fresh);
  }
}
