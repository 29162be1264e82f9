// Behaviour trees in component records. Their node classes come with the
// behaviour subsystem; until it lands a component never holds a tree, so the
// writer writes the empty "Seq", which does what no tree does, and the reader
// checks every node record and keeps no tree, logging what it dropped.
#include <cstring>

#include "fieldRecords.h"
#include "misc/qy_fatal.h"
#include "saveCounts.h"
#include "scriptData.h"

namespace {

// Far above real trees, far below what the native stack holds.
constexpr int kMaxNodeDepth = 64;

void check_depth(InputStream& in, int depth) {
  if (depth > kMaxNodeDepth) throw_load(in, "behaviour tree nested deeper than %d levels", kMaxNodeDepth);
}

// Returns whether the node does something (anything but an empty container).
bool skip_behavior(InputStream& in, int depth) {
  check_depth(in, depth);
  char tag[256];
  in.getShortString(tag);
  if (!strcmp(tag, "Par") || !strcmp(tag, "Seq")) {
    uint32_t n = read_count(in, 0x7FFFFFFFu, 4, "behaviour child count");
    for (uint32_t i = 0; i < n; i++) skip_behavior(in, depth + 1);
    return n > 0;
  }
  if (!strcmp(tag, "Scr")) {
    sqbind::SqFunc<int> function;
    deserialize(function, in);
    return true;
  }
  if (!strcmp(tag, "Flock") || !strcmp(tag, "ConsumeMana")) return true;
  throw_load(in, "unknown Behavior class %s", tag);
}

}  // namespace

void save_field(BaseBehavior* const& root, OutputStream& out) {
  ASSERT(!root);
  out.writeShortString("Seq");
  out.put(uint32_t(0));
}

void load_field(BaseBehavior*& root, InputStream& in) {
  int start = in.tell();
  if (skip_behavior(in, 0)) debug("behaviour tree at %X dropped: no behaviour nodes in this build", unsigned(start));
  root = nullptr;
}
