// The solver component: particles tied to (object, key) pairs and one shared
// root action.
#include "gen/gameobjWorldState.h"
#include "ik/ikActions.h"
#include "ik/ikMath.h"
#include "ik/ikRecords.h"

int IKSolverFields::addParticle(GameObjId obj, int key) {
  for (int i = 0; i < particles.num; i++)
    if (particles[i].obj == obj && particles[i].key == key) return i;
  IKParticle& p = particles.push();
  p.pos = make_vec4(0, 0, 0, 1);
  p.obj = obj;
  p.key = key;
  return particles.num - 1;
}

int IKSolverFields::addParticlePos(GameObjId obj, int key, __m128 pos) {
  int i = addParticle(obj, key);
  particles[i].pos = pos;
  return i;
}

__m128 IKSolverFields::getParticlePos(int index) const {
  return index >= 0 && index < particles.num ? particles[index].pos : vzero();
}

__m128 IKSolverFields::getParticleVel(int index) const {
  return index >= 0 && index < particles.num ? particles[index].vel : vzero();
}

void IKSolverFields::setParticlePos(int index, __m128 pos) {
  if (index >= 0 && index < particles.num) particles[index].pos = pos;
}

void IKSolverFields::setParticleVel(int index, __m128 vel) {
  if (index >= 0 && index < particles.num) particles[index].vel = vel;
}

// The new reference first: setting the held action again must not free it.
void IKSolverFields::setAction(IKAction* a) {
  if (a) a->addRef();
  IKAction::release(action);
  action = a;
}

void IKSolverFields::transform(__m128 rot, __m128 pos, float scale) {
  IKRows m = quat_rows(rot, scale);
  for (IKParticle& p : particles) {
    p.pos = mul_rows(p.pos, m) + splat_w(p.pos) * pos;
    p.vel = mul_rows(p.vel, m) + splat_w(p.vel) * pos;
  }
  if (action) action->transform(rot, pos, scale);
}

// A solver without an action saves as a repeat that does nothing, which loads
// back as a legal tree.
void IKSolverFields::save(OutputStream& out) const {
  if (action) {
    action->save(out);
  } else {
    IKRepeat idle(-1);
    idle.save(out);
  }
  out.put(uint32_t(particles.num));
  for (const IKParticle& p : particles) p.save(out);
}

// Reads the whole record before it replaces anything, so a failed load leaves the
// solver as it was and frees the part-read tree.
void IKSolverFields::load(InputStream& in) {
  IKAction* loaded = IKAction::loadDerived(in);
  try {
    IKParticles read;
    read.resize(int(read_ik_count(in, kParticleRecordBytes)));
    for (IKParticle& p : read) p.load(in);
    if (const char* bad = loaded->checkIndices(read.num)) throw_ik_input(in, "%s", bad);
    particles = read;
  } catch (...) {
    IKAction::release(loaded);
    throw;
  }
  IKAction::release(action);
  action = loaded;  // loadDerived's reference is handed over
}
