// The action records inside a solver's component record (little-endian): one
// length byte and the class name, then the class's fields. Ids are written as
// they are and read through the id remap of the world-state load.
#include "ik/ikRecords.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "animCurves/scalarCurve.h"
#include "entityIdRemap.h"
#include "ik/ikActions.h"
#include "misc/qy_fatal.h"
#include "squirrel/sqbind_core.h"

// Ends in a throw on every call, and callers rely on that: they use the checked value right after
// it. Text beyond 255 characters is cut off.
void throw_ik_input(InputStream& in, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  throw InputStream::Exception(text, in.tell());
}

// Reads a count and checks it against the rest of the stream before the caller sizes an array by
// it, so a damaged count fails here and not in a huge allocation. bytesPerItem must be the
// smallest size an item can take on the stream; a larger value would refuse good records.
int read_ik_count(InputStream& in, int bytesPerItem) {
  int32_t n;
  in.get(n);
  if (n < 0) throw_ik_input(in, "negative IK count %d", n);
  // The product needs 64 bits: 1073741824 items of 4 bytes make 2^32, which would wrap to 0 in 32
  // bits and pass.
  if (int64_t(n) * bytesPerItem > in.bytesLeft())
    throw_ik_input(in, "IK count %d exceeds the %d bytes left", n, in.bytesLeft());
  return n;
}

void put_vec(OutputStream& out, __m128 v) { out.put(vec4f32(v)); }

__m128 get_vec(InputStream& in) {
  vec4f32 v;
  in.get(v);
  return v;
}

// The name written here is what make_action compares on load, so the two spellings must stay the
// same.
void put_name(OutputStream& out, const char* className) { out.writeShortString(className); }

namespace {

void put_count(OutputStream& out, int n) { out.put(uint32_t(n)); }

void put_ints(OutputStream& out, const DynArray<int>& list) {
  put_count(out, list.num);
  for (int p : list) out.put(int32_t(p));
}

void get_ints(InputStream& in, DynArray<int>& list) {
  list.resize(read_ik_count(in, 4));
  for (int& p : list) in.get(p);
}

// Null when every index lies in [0, n) (or is -1 where `noneAllowed`).
const char* check_index(int index, int n, bool noneAllowed = false) {
  if (index >= 0 && index < n) return nullptr;
  // Only -1 stands for "none"; other negative values are still errors.
  if (noneAllowed && index == -1) return nullptr;
  return "IK particle index outside the solver's particles";
}

const char* check_all(const DynArray<int>& list, int n) {
  for (int p : list)
    if (const char* bad = check_index(p, n)) return bad;
  return nullptr;
}

}  // namespace

// ---- particles and sub-records

void IKParticle::save(OutputStream& out) const {
  // The fields carry no tags, so load must read them in exactly this order and width. The same
  // holds for each save and load pair below.
  serialize(obj, out);
  put_vec(out, pos);
  out.put(int32_t(key));
  put_vec(out, vel);
}

void IKParticle::load(InputStream& in) {
  deserialize(obj, in);
  pos = get_vec(in);
  in.get(key);
  vel = get_vec(in);
}

// 4 bytes of index and 16 of position make the 20 bytes per point that IKMapRigid::load counts
// with.
void IKRigidPoint::save(OutputStream& out) const {
  out.put(int32_t(particle));
  put_vec(out, lpos);
}

void IKRigidPoint::load(InputStream& in) {
  in.get(particle);
  lpos = get_vec(in);
}

// Three indices and three floats make 24 bytes, the item size used by
// IKSolveAngularConstraints::load. The cosine and sine are stored as they are, so loading needs no
// angle.
void IKAngularConstraint::save(OutputStream& out) const {
  out.put(int32_t(a));
  out.put(int32_t(b));
  out.put(int32_t(c));
  out.put(length);
  out.put(cosLimit);
  out.put(sinLimit);
}

void IKAngularConstraint::load(InputStream& in) {
  in.get(a);
  in.get(b);
  in.get(c);
  in.get(length);
  in.get(cosLimit);
  in.get(sinLimit);
}

// A curve is saved by its file's name and its own; one outside a named file
// could not be found again, so the save fails instead of writing it.
void IKLengthConstraint::save(OutputStream& out) const {
  out.put(int32_t(a));
  out.put(int32_t(b));
  out.put(length);
  out.put(balance);
  if (!lenFunc) {
    // A file name length of 0 marks "no curve", and no curve name follows it. This is also why a
    // curve without a file name cannot be written: it would read back as none.
    out.put(uint32_t(0));
    return;
  }
  if (!lenFunc->file || lenFunc->file->fileName.empty()) {
    char text[320];
    snprintf(text, sizeof text, "IK length curve \"%s\" belongs to no named curves file", lenFunc->getName());
    throw OutputStream::Exception(text, out.tell());
  }
  out.put(lenFunc->file->fileName);
  out.put(lenFunc->name);
}

void IKLengthConstraint::load(InputStream& in) {
  in.get(a);
  in.get(b);
  in.get(length);
  in.get(balance);
  lenFunc = nullptr;
  // The two names are read as a 4-byte length and then the characters, with each length checked
  // against the bytes left before the string is allocated.
  int fileLen = read_ik_count(in, 1);
  if (fileLen == 0) return;
  String fileName;
  in.read(fileName.allocZeroed(fileLen), fileLen);
  int nameLen = read_ik_count(in, 1);
  String curveName;
  in.read(curveName.allocZeroed(nameLen), nameLen);
  lenFunc = get_scalar_curve(fileName, curveName);
}

// ---- the classes

IKRepeat::IKRepeat(const IKRepeat& o) : IKAction(), actions(o.actions), iterations(o.iterations) {
  // The copy shares the children instead of cloning them. Each needs another reference, because
  // both repeats release it in their destructors.
  for (IKAction* a : actions) a->addRef();
}

IKRepeat::~IKRepeat() {
  for (IKAction* a : actions) IKAction::release(a);
}

// Gives up this repeat's references without deleting anything: children that lose their last one
// go to `dying`, for the caller to deal with. A child listed twice with a count of 2 goes from 2
// to 1 to 0 and is pushed once. Clearing the list keeps the destructor from releasing the children
// again.
void IKRepeat::dropChildren(DynArray<IKAction*>& dying) {
  for (IKAction* a : actions)
    if (a->refCount-- == 1) dying.push(a);
  actions.clear();
}

namespace {

// Whether `target` is `action` or lies under it; an action shared by two
// repeats is walked once. `depth` is the nesting `action` would have: a repeat
// with children below the limit could neither run nor be saved.
bool holds(const IKAction* action, const IKAction* target, DynArray<const IKAction*>& seen, int depth) {
  if (action == target) return true;
  const auto* r = dynamic_cast<const IKRepeat*>(action);
  // Actions other than repeats have no children, so the search ends at them.
  if (!r || seen.indexOf(action) >= 0) return false;
  if (depth > kMaxIKNesting && r->actions.num) {
    static thread_local char text[64];  // the error keeps only a pointer to it
    snprintf(text, sizeof text, "IK actions nested deeper than %d levels", kMaxIKNesting);
    throw sqbind::SquirrelError(text);
  }
  // Marked before its children are visited, so a loop already in the tree ends the search instead
  // of recursing forever.
  seen.push(action);
  for (const IKAction* child : r->actions)
    if (holds(child, target, seen, depth + 1)) return true;
  return false;
}

}  // namespace

// An action that is or holds this repeat would make a loop that every pass,
// release and save walks forever: a script error, nothing added. So is an
// action that would sit below the nesting limit.
void IKRepeat::addAction(IKAction* a) {
  if (!a) return;
  DynArray<const IKAction*> seen;
  // This repeat counts as level 1, so `a` would be at level 2. The check comes before addRef and
  // push, so a throw leaves both the list and the reference count as they were.
  if (holds(a, this, seen, 2)) throw sqbind::SquirrelError("an IK action cannot hold itself");
  a->addRef();
  actions.push(a);
}

namespace {

// The nesting of the repeat being written; children sit one level deeper.
thread_local int ik_save_depth = 0;

}  // namespace

// A tree nested deeper than the reader takes (a repeat holding itself too)
// fails the save: written, it would make a save that cannot be loaded.
void IKRepeat::save(OutputStream& out) {
  put_name(out, "IKRepeat");
  put_count(out, actions.num);
  struct Nest {
    // Raised on entry and lowered by the destructor, so a save that throws does not leave the
    // depth raised for the next save on this thread.
    Nest() { ik_save_depth++; }
    ~Nest() { ik_save_depth--; }
  } nest;
  // The outermost repeat has depth 1 here but depth 0 in loadDerived, so this depth is the one its
  // children will have when read. Children are thus refused exactly where the reader would refuse
  // them, while an empty repeat one level past the limit can still be saved and loaded.
  if (actions.num && ik_save_depth > kMaxIKNesting) {
    char text[64];
    snprintf(text, sizeof text, "IK actions nested deeper than %d levels", kMaxIKNesting);
    throw OutputStream::Exception(text, out.tell());
  }
  for (IKAction* a : actions) {
    ASSERT(a);  // "self" of a child
    a->save(out);
  }
  out.put(int32_t(iterations));
}

// `depth` is this repeat's own nesting, with 0 for the outermost; loadDerived checks the limit for
// each child.
void IKRepeat::load(InputStream& in, int depth) {
  // A child takes at least its length byte and one character of a name, hence 2 bytes.
  int n = read_ik_count(in, 2);
  actions.reserve(n);
  // Each child arrives with a reference already taken for this list, so there is no addRef.
  // Pushing them one by one means that, if a later child fails to load, the list holds just the
  // finished ones for the destructor to release.
  for (int i = 0; i < n; i++) actions.push(IKAction::loadDerived(in, depth + 1));
  in.get(iterations);
}

// Asks the children in order, nested repeats included, and passes on the first complaint; null
// means that all of them fit.
const char* IKRepeat::checkIndices(int numParticles) const {
  for (IKAction* a : actions)
    if (const char* bad = a->checkIndices(numParticles)) return bad;
  return nullptr;
}

void IKMapRigid::save(OutputStream& out) {
  put_name(out, "IKMapRigid");
  serialize(target, out);
  put_count(out, points.num);
  for (const IKRigidPoint& p : points) p.save(out);
}

void IKMapRigid::load(InputStream& in) {
  deserialize(target, in);
  points.resize(read_ik_count(in, 20));
  for (IKRigidPoint& p : points) p.load(in);
}

const char* IKMapRigid::checkIndices(int n) const {
  for (const IKRigidPoint& p : points)
    if (const char* bad = check_index(p.particle, n)) return bad;
  return nullptr;
}

void IKCapturePose::save(OutputStream& out) {
  put_name(out, "IKCapturePose");
  serialize(target, out);
  put_count(out, lpos.num);
  for (__m128 p : lpos) put_vec(out, p);
}

void IKCapturePose::load(InputStream& in) {
  deserialize(target, in);
  lpos.resize(read_ik_count(in, 16));
  for (__m128& p : lpos) p = get_vec(in);
}

// The pose has no indices of its own: entry i belongs to particle i. Equal counts are what keep
// the loop in perform inside the particle array.
const char* IKCapturePose::checkIndices(int n) const {
  return lpos.num == n ? nullptr : "IKCapturePose pose count differs from the particle count";
}

void IKCopyTransform::save(OutputStream& out) {
  put_name(out, "IKCopyTransform");
  serialize(target, out);
  serialize(source, out);
}

// Target comes before source, as in save. Both are ids of the same form, so a swapped order would
// load without an error and copy the wrong way.
void IKCopyTransform::load(InputStream& in) {
  deserialize(target, in);
  deserialize(source, in);
}

void IKMoveParticleToTarget::save(OutputStream& out) {
  put_name(out, "IKMoveParticleToTarget");
  serialize(target, out);
  out.put(int32_t(particle));
}

void IKMoveParticleToTarget::load(InputStream& in) {
  deserialize(target, in);
  // The particle is an index into the solver's own array, so it is read as a plain number and does
  // not go through the id remap.
  in.get(particle);
}

const char* IKMoveParticleToTarget::checkIndices(int n) const { return check_index(particle, n); }

void IKPreAim::save(OutputStream& out) {
  put_name(out, "IKPreAim");
  serialize(target, out);
  put_ints(out, particles);
}

void IKPreAim::load(InputStream& in) {
  deserialize(target, in);
  get_ints(in, particles);
}

const char* IKPreAim::checkIndices(int n) const { return check_all(particles, n); }

void IKApplyLimb::save(OutputStream& out) {
  put_name(out, "IKApplyLimb");
  serialize(limb, out);
  serialize(parent, out);
  out.put(int32_t(from));
  out.put(int32_t(to));
  put_vec(out, localRot);
}

void IKApplyLimb::load(InputStream& in) {
  deserialize(limb, in);
  deserialize(parent, in);
  in.get(from);
  in.get(to);
  localRot = get_vec(in);
}

// Both ends are required, so the -1 that make_action fills in does not pass.
const char* IKApplyLimb::checkIndices(int n) const {
  const char* bad = check_index(from, n);
  return bad ? bad : check_index(to, n);
}

// The forward and backward actions share this layout and differ only in the name written, which
// decides the class created on load.
void IKApplySpline::saveFields(OutputStream& out, const char* className) const {
  put_name(out, className);
  serialize(obj, out);
  out.put(int32_t(before));
  out.put(int32_t(at));
  out.put(int32_t(after));
}

void IKApplySpline::loadFields(InputStream& in) {
  deserialize(obj, in);
  in.get(before);
  in.get(at);
  in.get(after);
}

const char* IKApplySpline::checkIndices(int n) const {
  if (const char* bad = check_index(at, n)) return bad;
  // A missing neighbour is allowed on either side, as at the ends of a spline: tangent then uses
  // the segment's own position in its place.
  if (const char* bad = check_index(before, n, true)) return bad;
  return check_index(after, n, true);
}

void IKSolveLengthConstraints::save(OutputStream& out) {
  put_name(out, "IKSolveLengthConstraints");
  put_count(out, constraints.num);
  for (const IKLengthConstraint& c : constraints) c.save(out);
}

void IKSolveLengthConstraints::load(InputStream& in) {
  // 20 bytes is the smallest record: two indices, length, balance and the length of the curve's
  // file name. The names of a curve come on top of that.
  constraints.resize(read_ik_count(in, 20));
  for (IKLengthConstraint& c : constraints) c.load(in);
}

const char* IKSolveLengthConstraints::checkIndices(int n) const {
  for (const IKLengthConstraint& c : constraints) {
    if (const char* bad = check_index(c.a, n)) return bad;
    if (const char* bad = check_index(c.b, n)) return bad;
  }
  return nullptr;
}

void IKSolveAngularConstraints::save(OutputStream& out) {
  put_name(out, "IKSolveAngularConstraints");
  put_count(out, constraints.num);
  for (const IKAngularConstraint& c : constraints) c.save(out);
}

void IKSolveAngularConstraints::load(InputStream& in) {
  constraints.resize(read_ik_count(in, 24));
  for (IKAngularConstraint& c : constraints) c.load(in);
}

const char* IKSolveAngularConstraints::checkIndices(int n) const {
  for (const IKAngularConstraint& c : constraints) {
    if (const char* bad = check_index(c.a, n)) return bad;
    if (const char* bad = check_index(c.b, n)) return bad;
    // A negative c is accepted because perform then applies only the length part of the
    // constraint.
    if (c.c >= 0)
      if (const char* bad = check_index(c.c, n)) return bad;
  }
  return nullptr;
}

void IKKneeConstraint::save(OutputStream& out) {
  put_name(out, "IKKneeConstraint");
  put_ints(out, particles);
  out.put(int32_t(pole));
  out.put(uint8_t(flatten ? 1 : 0));
}

void IKKneeConstraint::load(InputStream& in) {
  get_ints(in, particles);
  in.get(pole);
  uint8_t f;
  in.get(f);
  // Any nonzero byte counts as true, although save writes only 0 or 1.
  flatten = f != 0;
}

// The pole is checked even when the particle list is empty, so an action without a valid pole is
// refused in every case.
const char* IKKneeConstraint::checkIndices(int n) const {
  const char* bad = check_all(particles, n);
  return bad ? bad : check_index(pole, n);
}

// ---- reading a record by its class name

namespace {

// The classes in the order their names are compared, with default fields.
IKAction* make_action(const char* name) {
  // The arguments below are placeholders that load overwrites. The -1 indices fail checkIndices,
  // so an action that still has them cannot run by accident.
  GameObjId none;
  if (!strcmp(name, "IKRepeat")) return new IKRepeat(0);
  if (!strcmp(name, "IKMapRigid")) return new IKMapRigid(none);
  if (!strcmp(name, "IKCapturePose")) return new IKCapturePose(none);
  if (!strcmp(name, "IKCopyTransform")) return new IKCopyTransform(none, none);
  if (!strcmp(name, "IKMoveParticleToTarget")) return new IKMoveParticleToTarget(none, -1);
  if (!strcmp(name, "IKPreAim")) return new IKPreAim(none);
  if (!strcmp(name, "IKApplyLimb")) return new IKApplyLimb(none, none, -1, -1, make_vec4(0, 0, 0, 1));
  if (!strcmp(name, "IKApplySplineForward")) return new IKApplySplineForward(none, -1, -1, -1);
  if (!strcmp(name, "IKApplySplineBackward")) return new IKApplySplineBackward(none, -1, -1, -1);
  // No solver is known while reading. The loaded constraints already have their lengths; only the
  // addAuto calls need the solver, and they assert it.
  if (!strcmp(name, "IKSolveLengthConstraints")) return new IKSolveLengthConstraints(nullptr);
  if (!strcmp(name, "IKSolveAngularConstraints")) return new IKSolveAngularConstraints();
  if (!strcmp(name, "IKKneeConstraint")) return new IKKneeConstraint(-1);
  return nullptr;
}

}  // namespace

// Entry point for an outermost action, which starts at nesting 0.
IKAction* IKAction::loadDerived(InputStream& in) { return loadDerived(in, 0); }

// Reads one action of whatever class the record names. The caller receives it with one reference
// and must release it.
IKAction* IKAction::loadDerived(InputStream& in, int depth) {
  // Checked before anything is read, so a damaged or hostile record cannot drive the recursion
  // deeper than the limit.
  if (depth > kMaxIKNesting) throw_ik_input(in, "IK actions nested deeper than %d levels", kMaxIKNesting);
  // One length byte allows up to 255 characters, which leaves room for the terminator.
  char name[256];
  in.getShortString(name);
  IKAction* a = make_action(name);
  if (!a) throw_ik_input(in, "unknown IK class %s", name);
  // The reference is taken before loading, so that the release in the catch block drops the last
  // one and frees a half-read action.
  a->addRef();
  try {
    // A repeat needs the depth to pass on to its children; the other classes read only their own
    // fields.
    if (auto* repeat = dynamic_cast<IKRepeat*>(a)) repeat->load(in, depth);
    else a->load(in);
  } catch (...) {
    release(a);  // with whatever children it already holds
    throw;
  }
  return a;
}
