// The curves file and the list of loaded files.
//
// File (little-endian, whole): u32 version, u32 count, then per curve u32 name
// length, the name, u32 segment count, the segments as in memory, u32 colour,
// u8 mode. Counts and lengths come from outside: each is checked against the
// bytes left before anything is allocated for it.
#include <physfs.h>
#include <strings.h>

#include "animCurves/scalarCurve.h"
#include "misc/qy_fatal.h"
#include "misc/qy_paths.h"
#include "misc/qy_streams.h"

DynArray<CurveFile*> curve_files;

namespace {

// The product is taken in 64 bits because a count from the file could wrap a 32-bit one: 178956971
// segments of 24 bytes make 4294967304, which would wrap to 8 and pass. Failure throws, and
// CurveFile::load turns that into a false result.
void check_fits(InputStream& in, uint32_t count, uint32_t size) {
  if (uint64_t(count) * size > uint64_t(in.bytesLeft()))
    throw InputStream::Exception("count beyond the end of the file", in.tell());
}

String read_name(InputStream& in) {
  uint32_t len;
  in.get(len);
  check_fits(in, len, 1);
  String name;
  char* chars = name.allocZeroed(int(len));
  in.read(chars, int(len));
  return name;
}

// A curve whose name is already in the file object is refilled in place, so pointers handed out
// earlier see the new data. A name that occurs twice in one file therefore ends as one curve with
// the later record's contents.
void read_curve(InputStream& in, CurveFile& file) {
  String name = read_name(in);
  ScalarCurve* curve = file.findCurve(name);
  if (!curve) curve = file.addCurve(name);
  uint32_t n;
  in.get(n);
  check_fits(in, n, sizeof(ScalarCurve::Segment));
  curve->segments.resize(int(n));
  in.read(curve->segments.data, int(n * sizeof(ScalarCurve::Segment)));
  in.get(curve->color);
  in.get(curve->oob);
  curve->changed = false;
}

void write_curve(OutputStream& out, const ScalarCurve& c) {
  out.put(uint32_t(c.name.len()));
  out.write(c.name.ptr(), c.name.len());
  out.put(uint32_t(c.segments.num));
  out.write(c.segments.data, int(c.segments.num * sizeof(ScalarCurve::Segment)));
  out.put(c.color);
  out.put(c.oob);
}

// A file the virtual file system already finds is written back to its real location. When it does
// not exist yet, or its real path comes back empty, the path is built from the virtual name
// instead.
PathString save_path(const char* fileName) {
  if (PHYSFS_isInit() && PHYSFS_exists(fileName)) {
    PathString real = get_real_path(fileName);
    if (real.buf[0]) return real;
  }
  return make_full_path(fileName);
}

}  // namespace

// Segments are read and written as raw memory, so a change of this size would shift every field
// after them in existing files.
static_assert(sizeof(ScalarCurve::Segment) == 24);

CurveFile::~CurveFile() {
  for (ScalarCurve* c : curves) delete c;
}

ScalarCurve* CurveFile::findCurve(const char* curveName) const {
  for (ScalarCurve* c : curves)
    if (strcmp(c->name, curveName) == 0) return c;
  return nullptr;
}

ScalarCurve* CurveFile::addCurve(const char* curveName) { return curves.push(new ScalarCurve(curveName, this)); }

bool CurveFile::isModified() const {
  if (changed) return true;
  for (ScalarCurve* c : curves)
    if (c->changed) return true;
  return false;
}

// Curves read before a failure stay in the list, since each one is added as its record is reached.
// An empty name or an uninitialised PhysFS returns false without logging.
bool CurveFile::load() {
  if (fileName.empty() || !PHYSFS_isInit()) return false;
  PhysFSFileInputStream in;
  if (!in.open(fileName)) return false;
  try {
    uint32_t version;
    in.get(version);
    if (version != CURVES_FILE_VERSION) {
      debug("ERROR: unknown curves file version %08X in %s", version, fileName.ptr());
      return false;
    }
    uint32_t count;
    in.get(count);
    for (uint32_t i = 0; i < count; i++) read_curve(in, *this);
  } catch (const InputStream::Exception&) {
    debug("ERROR reading curves file %s", fileName.ptr());
    return false;
  }
  return true;
}

bool CurveFile::save() {
  if (fileName.empty()) return false;
  PathString path = save_path(fileName);
  StdFileOutputStream out;
  if (!out.open(path.buf, "wb")) {
    debug("ERROR creating curves file %s", path.buf);
    return false;
  }
  try {
    out.put(CURVES_FILE_VERSION);
    out.put(uint32_t(curves.num));
    for (ScalarCurve* c : curves) write_curve(out, *c);
  } catch (const OutputStream::Exception& e) {
    debug("ERROR saving curves file %s : %s", fileName.ptr(), e.message);
    return false;
  }
  // The flags are cleared only after every write has returned without throwing, so after a failed
  // write isModified still reports the edits.
  changed = false;
  for (ScalarCurve* c : curves) c->changed = false;
  return true;
}

CurveFile* find_curve_file(const char* fileName) {
  for (CurveFile* f : curve_files)
    if (strcasecmp(f->fileName, fileName) == 0) return f;
  return nullptr;
}

namespace {

// The file joins the list before it is read, so later lookups find it and do not try a missing or
// bad file again.
CurveFile* add_curve_file(const char* fileName) {
  CurveFile* f = curve_files.push(new CurveFile(fileName));
  f->load();  // listed even when it cannot be read
  return f;
}

}  // namespace

ScalarCurve* get_scalar_curve(const char* fileName, const char* curveName) {
  CurveFile* f = find_curve_file(fileName);
  if (!f) f = add_curve_file(fileName);
  ScalarCurve* c = f->findCurve(curveName);
  // A curve added here has no segments, so it evaluates to 0 until it is filled, and adding it
  // sets no changed flag.
  return c ? c : f->addCurve(curveName);
}

// Tries "anim/unnamed.anim", then "anim/unnamed001.anim", "anim/unnamed002.anim" and so on. Only
// names in curve_files count as taken.
CurveFile* new_curve_file() {
  TempString<64> name("anim/unnamed.anim");
  for (int i = 1; find_curve_file(name.buf); i++) sformat(name.buf, "anim/unnamed%03d.anim", i);
  return add_curve_file(name.buf);
}

GenSlice<CurveFile*> get_curve_files() { return curve_files; }

void load_curve_folder(const char* folder) {
  if (!PHYSFS_isInit()) return;
  char** names = PHYSFS_enumerateFiles(folder);
  for (char** n = names; n && *n; n++) {
    size_t len = strlen(*n);
    // The length test keeps the suffix offset from going below zero and also drops a bare ".anim",
    // whose length is exactly 5.
    if (len <= 5 || strcasecmp(*n + len - 5, ".anim") != 0) continue;
    TempString<260> path;
    snprintf(path.buf, sizeof path.buf, "%s/%s", folder, *n);
    if (!find_curve_file(path.buf)) add_curve_file(path.buf);
  }
  PHYSFS_freeList(names);
}

bool save_curve_file(const char* fileName) {
  CurveFile* f = find_curve_file(fileName);
  return f && f->save();
}

// Deleting a file deletes its curves too, so every ScalarCurve pointer handed out is dead after
// this. Emptying the list keeps later lookups off the freed files.
void free_all_anim_curves() {
  for (CurveFile* f : curve_files) delete f;
  curve_files.eraseAll();
}
