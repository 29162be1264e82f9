// The scheme file: the rectangle, the corner heights and the cell words as held
// in memory, then the names of the whole tile and texture tables, so that cell
// indices can be translated through the names whatever order the tables have
// when the file is read. The file is outside input: its counts are checked
// against the rectangle and against the bytes left before anything is sized,
// and the rectangle against the world's size.
#include <cstdio>

#include "buildingScheme.h"
#include "buildingTables.h"
#include "misc/qy_fatal.h"
#include "misc/qy_paths.h"
#include "misc/qy_streams.h"

using namespace HeightmapRenderer;

namespace {

[[noreturn]] void fail(InputStream& in, const char* message) { throw InputStream::Exception(message, in.tell()); }

// A count of elements of `bytes` each that the rest of the file can hold.
int read_count(InputStream& in, int bytes) {
  int32_t n;
  in.get(n);
  if (n < 0) fail(in, "negative count in building scheme");
  if (int64_t(n) * bytes > in.bytesLeft()) fail(in, "building scheme count beyond the end of the file");
  return n;
}

template <class T>
void read_array(InputStream& in, DynArray<T>& out, int64_t expected) {
  int n = read_count(in, int(sizeof(T)));
  if (n != expected) fail(in, "building scheme count does not match its size");
  out.resize(n);
  in.read(out.data, n * int(sizeof(T)));
}

// The world is HMAP_SIZE cells across and placement mirrors a scheme about its
// origin, so no building reaches further than that from it either way; this
// also keeps the far edges x + w and z + h within an int.
void check_rectangle(InputStream& in, const BuildingScheme& s) {
  auto inside = [](int64_t first, int64_t size) { return first >= -HMAP_SIZE && first + size <= HMAP_SIZE; };
  if (!inside(s.x, s.w) || !inside(s.z, s.h)) fail(in, "building scheme rectangle outside the world");
}

void read_names(InputStream& in, DynArray<String>& names) {
  int n = read_count(in, 1);
  char buffer[256];
  for (int i = 0; i < n; i++) names.push(String(in.getShortString(buffer)));
}

// The index of stored name `index` in the current table, else of the fallback,
// else 0; `ok` goes false when the name was not used.
int remap(int index, const DynArray<String>& names, int (*find)(const char*), const char* fallback, bool& ok) {
  int found = index < names.size() ? find(names[index]) : -1;
  if (found >= 0) return found;
  ok = false;
  found = find(fallback);
  return found < 0 ? 0 : found;
}

bool remap_cells(DynArray<BuildingCell>& cells, const DynArray<String>& tiles, const DynArray<String>& textures) {
  bool ok = true;
  for (BuildingCell& c : cells) {
    if (!c.tile) continue;
    c.tile = uint32_t(remap(int(c.tile) - 1, tiles, findBuildingTile, "flat", ok) + 1) & 127;
    c.topTexture = uint32_t(remap(int(c.topTexture), textures, findBuildingTex, "floor", ok)) & 127;
    c.sideTexture = uint32_t(remap(int(c.sideTexture), textures, findBuildingTex, "floor", ok)) & 127;
  }
  return ok;
}

template <class T>
void write_names(OutputStream& out, const DynArray<T>& table) {
  out.put(int32_t(table.size()));
  for (const T& entry : table) out.writeShortString(entry.name.ptr());
}

}  // namespace

bool BuildingScheme::load(InputStream& in) {
  uint32_t version;
  in.get(version);
  if (version != BUILDING_SCHEME_VERSION) fail(in, "Unknown/unsupported building scheme version");
  BuildingScheme read;
  in.get(read.x), in.get(read.z), in.get(read.w), in.get(read.h);
  if (read.w < 0 || read.h < 0) fail(in, "negative building scheme size");
  read_array(in, read.heights, (int64_t(read.w) + 1) * (int64_t(read.h) + 1));
  read_array(in, read.cells, int64_t(read.w) * read.h);
  check_rectangle(in, read);
  DynArray<String> tiles, textures;
  read_names(in, tiles);
  read_names(in, textures);
  bool ok = remap_cells(read.cells, tiles, textures);
  read.name = name;
  *this = read;
  return ok;
}

void BuildingScheme::save(OutputStream& out) const {
  out.put(BUILDING_SCHEME_VERSION);
  out.put(int32_t(x)), out.put(int32_t(z)), out.put(int32_t(w)), out.put(int32_t(h));
  out.put(int32_t(heights.size()));
  out.write(heights.data, heights.size() * 4);
  out.put(int32_t(cells.size()));
  out.write(cells.data, cells.size() * 4);
  write_names(out, building_tiles);
  write_names(out, building_textures);
}

bool BuildingScheme::load(const char* path, String* error) {
  if (error) *error = String();
  PhysFSFileInputStream in;
  if (!in.open(path)) {
    debug("Can't open file %s", path);
    if (error) *error = "Can't open file";
    return false;
  }
  try {
    if (!load(in)) {
      debug("some tiles/textures are not available for %s", path);
      if (error) *error = "some tiles/textures are not available";
    }
    return true;
  } catch (const InputStream::Exception& e) {
    debug("Error loading building scheme from %s: %s at %d", path, e.message, e.position);
    if (error) *error = e.message;
    return false;
  }
}

static bool write_scheme_file(const BuildingScheme& scheme, const char* file, const char* target) {
  StdFileOutputStream out;
  if (!out.open(file, "wb")) {
    debug("Can't create file %s", target);
    return false;
  }
  try {
    scheme.save(out);
  } catch (const OutputStream::Exception& e) {
    debug("Error writing building scheme to %s: %s at %d", target, e.message, e.position);
    return false;
  }
  if (fflush(out.file) == 0) return true;
  debug("Error writing building scheme to %s: %s at %d", target, "write failed", out.tell());
  return false;
}

bool BuildingScheme::save(const char* path) const {
  PathString target = get_real_path(path);
  if (!target.buf[0]) target = make_full_path(path);
  char temp[270];
  sformat(temp, "%s.tmp", target.buf);
  bool ok = write_scheme_file(*this, temp, target);
  if (ok && rename(temp, target) != 0) {
    debug("Can't create file %s", target.buf);
    ok = false;
  }
  if (!ok) remove(temp);
  return ok;
}
