/*
 * Turns mesh files into GPU buffers and keeps the resulting objects in a reference-counted cache.
 * A lookup that misses goes through load_mesh to parse_mesh, which reads the whole body into
 * memory, walks it with a bounds-checked reader, checks the indices and then fills the buffers.
 * Errors travel as stream exceptions up to load_mesh or reload_meshes, which report them. A reload
 * parses into the existing object, so pointers held elsewhere stay valid.
 */
#include "mesh.h"

#include <physfs.h>
#include <strings.h>

#include <cstring>
#include <new>

#include "fileNotify.h"
#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"
#include "misc/qy_paths.h"
#include "misc/qy_streams.h"

DynArray<Mesh*> mesh_cache;

namespace {

[[noreturn]] void fail(const char* message) { throw InputStream::Exception(message, -1); }

// Walks the body; every field must end inside it.
struct BodyReader {
  const uint8_t* p;
  const uint8_t* end;

  // Compares n with the bytes left instead of forming p + n first, which could point far past the
  // buffer. With 10 bytes left, take(12) throws and p stays put.
  const uint8_t* take(int64_t n) {
    if (n < 0 || n > end - p) fail("mesh body is shorter than its counts");
    const uint8_t* at = p;
    p += n;
    return at;
  }
  uint8_t u8() { return *take(1); }
  uint32_t u32() {
    uint32_t v;
    memcpy(&v, take(4), 4);
    return v;
  }
  // Length byte, characters, terminating NUL.
  void name(String& s) {
    // A name of 3 characters uses 5 bytes in all, an empty one 2; the terminator is skipped, not
    // checked.
    int n = u8();
    s.set(reinterpret_cast<const char*>(take(n)), n);
    take(1);
  }
};

void release_buffers(Mesh* m) {
  release_vbuf(m->vb);
  release_ibuf(m->ib);
  m->vb = nullptr;
  m->ib = nullptr;
}

// The order of these reads is the file layout, so moving one shifts all that follow. Each count is
// one byte, so a list has at most 255 entries.
void read_header_fields(BodyReader& r, Mesh* m) {
  r.name(m->shader);
  r.name(m->renderClass);
  m->textures.resize(r.u8());
  for (String& t : m->textures) r.name(t);
  m->records.resize(r.u8());
  if (!m->records.empty()) memcpy(m->records.data, r.take(16 * int64_t(m->records.size())), size_t(16 * m->records.size()));
  memcpy(m->bounds, r.take(16), 16);
  m->vsd.resize(r.u8());
  if (!m->vsd.empty()) memcpy(m->vsd.data, r.take(6 * int64_t(m->vsd.size())), size_t(6 * m->vsd.size()));
}

// The renderer draws through the indices, so each must name a vertex the mesh
// has; `at` is the file offset of the first index.
void check_indices(const uint8_t* indices, int64_t count, uint32_t numVertices, int64_t at) {
  for (int64_t i = 0; i < count; i++) {
    uint16_t v;
    // Copied bytewise because names of varying length come before the indices, which may therefore
    // start at an odd address.
    memcpy(&v, indices + 2 * i, 2);
    if (v >= numVertices) throw InputStream::Exception("mesh index names a vertex it does not have", int(at + 2 * i));
  }
}

// A throw here leaves the buffers made so far in the mesh, where destroy_mesh or the next parse
// releases them.
void create_buffers(Mesh* m, const uint8_t* vertices, const uint8_t* indices) {
  int vbytes = m->stride * m->numVertices;
  m->vb = create_vbuf(vbytes, BUF_STATIC);
  if (!m->vb) fail("Can't create vertex buffer");
  void* v = lock_vbuf(m->vb, 0, 0);
  if (!v) fail("Can't lock vertex buffer");
  memcpy(v, vertices, size_t(vbytes));
  unlock_vbuf(m->vb);
  // Sized in indices, while the copy below counts bytes: 2 triangles give 6 indices and 12 bytes.
  m->ib = create_ibuf(3 * m->numTriangles, BUF_STATIC);
  if (!m->ib) fail("Can't create index buffer");
  void* i = lock_ibuf(m->ib, 0, 0);
  if (!i) fail("Can't lock index buffer");
  memcpy(i, indices, size_t(m->numTriangles) * 6);
  unlock_ibuf(m->ib);
}

int64_t file_mod_time(const char* path) {
  PHYSFS_Stat st;
  return PHYSFS_stat(path, &st) ? int64_t(st.modtime) : -1;
}

// Ignores the reference count. The Mesh was constructed in dlmalloc memory, so it needs the
// explicit destructor call and dlfree rather than delete.
void destroy_mesh(Mesh* m) {
  release_buffers(m);
  m->~Mesh();
  dlfree(m);
}

void report(const char* path, const InputStream::Exception& e, bool mustExist) {
  if (mustExist) fatal("Error reading mesh file '%s':\n%s (offset %d)", path, e.message, e.position);
  debug("Error reading mesh file '%s':\n%s (offset %d)", path, e.message, e.position);
}

bool needs_reload(Mesh* m, bool all) {
  if (m->refcount <= 0 || m->name.empty()) return false;
  if (all) return true;
  if (!was_real_file_changed(m->realPath)) return false;
  int64_t now = file_mod_time(m->name);
  if (now == m->modTime) return false;
  // Stored before the parse, so a file that fails to parse is not retried until its time changes
  // again, unless `all` is set.
  m->modTime = now;
  return true;
}

}  // namespace

void parse_mesh(InputStream& in, Mesh* m) {
  uint32_t version = 0, bodySize = 0;
  in.get(version);
  if (version != MESH_FILE_VERSION) fail("Invalid mesh file version");
  in.get(bodySize);
  // The size comes from the file: it must be there before it is allocated.
  if (bodySize > uint32_t(INT32_MAX) || int64_t(bodySize) > in.bytesLeft()) throw InputStream::Exception("error reading file", in.tell());
  // Kept so that a bad index can be reported by its offset in the file rather than in the body.
  int64_t bodyAt = in.tell();
  DynArray<uint8_t> body;
  body.resize(int(bodySize));
  in.read(body.data, int(bodySize));
  // Errors up to here leave the old mesh whole; later ones can leave it without buffers and with
  // some new header fields.
  release_buffers(m);
  BodyReader r{body.data, body.data + body.size()};
  read_header_fields(r, m);
  uint32_t stride = r.u32(), numVertices = r.u32(), numTriangles = r.u32();
  const uint8_t* vertices = r.take(int64_t(stride) * numVertices);
  const uint8_t* indices = r.take(int64_t(numTriangles) * 6);
  check_indices(indices, int64_t(numTriangles) * 3, numVertices, bodyAt + (indices - body.data));
  m->stride = int(stride), m->numVertices = int(numVertices), m->numTriangles = int(numTriangles);
  create_buffers(m, vertices, indices);
}

// The caller owns the one reference. The mesh is not in the cache until get_mesh puts it there.
Mesh* load_mesh(const char* path, bool mustExist) {
  Mesh* m = new (dlmalloc(sizeof(Mesh))) Mesh{};
  m->refcount = 1;
  m->modTime = -1;
  try {
    PhysFSFileInputStream in;
    if (!in.open(path)) fail("Can't open file");
    parse_mesh(in, m);
  } catch (const InputStream::Exception& e) {
    report(path, e, mustExist);
    destroy_mesh(m);
    return nullptr;
  }
  m->name = path;
  m->realPath = get_real_path(path).buf;
  m->modTime = file_mod_time(path);
  return m;
}

Mesh* get_mesh(const char* path, bool mustExist) {
  const size_t BS = 260;  // the longest native path
  size_t l = strlen(path);
  ASSERT(l<BS);
  // Paths match regardless of case, and a hit ignores mustExist. Failed loads are not cached, so
  // the next call tries the file again.
  for (Mesh* m : mesh_cache)
    if (!strcasecmp(m->name, path)) {
      m->refcount++;
      return m;
    }
  Mesh* m = load_mesh(path, mustExist);
  if (m) mesh_cache.push(m);
  return m;
}

void free_mesh(Mesh* m) {
  if (!m || --m->refcount > 0) return;
  int i = mesh_cache.indexOf(m);
  // Must leave the cache before it is destroyed, or later lookups would read freed memory. A mesh
  // straight from load_mesh has no entry.
  if (i >= 0) mesh_cache.eraseFast(i, 1);
  destroy_mesh(m);
}

void free_all_meshes() {
  for (Mesh* m : mesh_cache) destroy_mesh(m);
  mesh_cache.clear();
}

// A failed reload keeps what the parse replaced before the error.
void reload_meshes(bool all) {
  for (Mesh* m : mesh_cache) {
    if (!needs_reload(m, all)) continue;
    debug("reloading %s", m->name.ptr());
    try {
      PhysFSFileInputStream in;
      if (!in.open(m->name)) fail("Can't open file");
      parse_mesh(in, m);
    } catch (const InputStream::Exception& e) {
      report(m->name, e, false);
    }
  }
}
