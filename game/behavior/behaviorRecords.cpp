// Saved records of behaviour nodes: a class tag, then the class's fields; a
// container's children follow its count depth-first. Trees come from saved
// games, so every count is checked against the bytes left and the nesting is
// bounded before anything is allocated.
#include <cstring>

#include "behavior/behaviorNodes.h"
#include "misc/qy_fatal.h"
#include "scriptData.h"
#include "sqioFormat.h"

namespace {

constexpr uint32_t kMaxChildren = 0x7FFFFFFFu;

// The nesting of the container being written; children sit one level deeper.
thread_local int node_save_depth = 0;

// A child record is at least its tag's length byte and a count or a tag.
uint32_t read_child_count(InputStream& in) {
  uint32_t n;
  in.get(n);
  if (n > kMaxChildren) throw_input(in, "behaviour child count %u above %u", n, kMaxChildren);
  long long left = in.bytesLeft();
  if (int64_t(n) * 4 > left) throw_input(in, "behaviour child count %u exceeds the %lld bytes left", n, left);
  return n;
}

BaseBehavior* new_node(const char* tag) {
  if (!strcmp(tag, "Par")) return new ParallelBehavior;
  if (!strcmp(tag, "Seq")) return new SequenceBehavior;
  if (!strcmp(tag, "Scr")) return new ScriptedBehavior(sqbind::SqObject());
  if (!strcmp(tag, "Flock")) return new FlockBehavior;
  if (!strcmp(tag, "ConsumeMana")) return new ConsumeManaBehavior;
  return nullptr;
}

}  // namespace

BaseBehavior* BaseBehavior::loadDerived(InputStream& in, int depth) {
  if (depth > kMaxNodeDepth) throw_input(in, "behaviour tree nested deeper than %d levels", kMaxNodeDepth);
  char tag[256];
  in.getShortString(tag);
  BaseBehavior* node = new_node(tag);
  if (!node) throw_input(in, "unknown Behavior class %s", tag);
  node->addRef();
  try {
    if (auto* c = dynamic_cast<BehaviorContainer*>(node)) c->loadChildren(in, depth);
    else node->load(in);
  } catch (...) {
    release(node);
    throw;
  }
  return node;
}

void BehaviorContainer::loadChildren(InputStream& in, int depth) {
  uint32_t n = read_child_count(in);
  for (uint32_t i = 0; i < n; i++) children.push(BaseBehavior::loadDerived(in, depth + 1));
}

// A tree nested deeper than the reader takes (a container holding itself too)
// fails the save: written, it would make a save that cannot be loaded.
void BehaviorContainer::saveChildren(OutputStream& out, const char* tag) const {
  out.writeShortString(tag);
  out.put(uint32_t(children.num));
  struct Nest {
    Nest() { node_save_depth++; }
    ~Nest() { node_save_depth--; }
  } nest;
  if (children.num && node_save_depth > kMaxNodeDepth)
    throw_output("behaviour tree nested deeper than %d levels", kMaxNodeDepth);
  for (BaseBehavior* c : children) {
    ASSERT(c);
    c->save(out);
  }
}

void SequenceBehavior::save(OutputStream& out) { saveChildren(out, "Seq"); }
void ParallelBehavior::save(OutputStream& out) { saveChildren(out, "Par"); }
void FlockBehavior::save(OutputStream& out) { out.writeShortString("Flock"); }
void ConsumeManaBehavior::save(OutputStream& out) { out.writeShortString("ConsumeMana"); }

void ScriptedBehavior::save(OutputStream& out) {
  out.writeShortString("Scr");
  serialize(func, out);
}

void ScriptedBehavior::load(InputStream& in) { deserialize(func, in); }
