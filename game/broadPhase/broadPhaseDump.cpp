// The diagnostics dump "bpdata": the node array as 32-byte records, the two list
// heads, the dirty list and the pairs, little-endian. The timeout of the build
// writes it; test_broad_phase_data replays one.
//
// A dump is outside input: counts and indices are checked before anything
// trusts them, and a failed load leaves the broad phase empty.
#include <cstring>

#include "broadPhase.h"
#include "misc/qy_fatal.h"
#include "misc/qy_streams.h"

namespace {

const int RECORD_SIZE = 32;

int read_count(InputStream& s, int elementSize) {
  int n = 0;
  s.get(n);
  int pos = s.tell() - 4;
  if (n < 0) throw InputStream::Exception("bpdata: negative count", pos);
  if (int64_t(n) * elementSize > s.bytesLeft()) throw InputStream::Exception("bpdata: count beyond the end of the file", pos);
  return n;
}

// A dump read back into this node array: positions of each record's fields.
struct DumpLayout {
  int nodesAt;  // the first record
  int headsAt;  // firstFree, then root
  int dirtyAt;  // the first dirty entry
  int pairsAt;  // the first pair

  int field(int node, int offset) const { return nodesAt + node * RECORD_SIZE + offset; }
};

class DumpChecker {
 public:
  DumpChecker(const BroadPhase& bp, const DumpLayout& at) : bp(bp), at(at) {}

  void check() {
    checkFreeList();
    checkIndices();
    checkTree();
  }

 private:
  const BroadPhase& bp;
  const DumpLayout& at;

  bool inRange(int i) const { return i >= 0 && i < bp.nodes.num; }
  [[noreturn]] void fail(const char* what, int pos) const { throw InputStream::Exception(what, pos); }

  void checkFreeList() const {
    int steps = 0, pos = at.headsAt;
    for (int i = bp.firstFree; i != -1; steps++) {
      if (!inRange(i) || steps >= bp.nodes.num) fail("bpdata: free list leaves the node array", pos);
      if (!bp.nodes[i].isFree) fail("bpdata: free list reaches a used node", pos);
      pos = at.field(i, 0);
      memcpy(&i, &bp.nodes[i].box, 4);
    }
  }

  // Every node the walk from the root reaches is used and names its parent, so
  // the walk cannot loop.
  void checkTree() const {
    if (bp.root == -1) return;
    if (!inRange(bp.root) || bp.nodes[bp.root].isFree) fail("bpdata: bad root", at.headsAt + 4);
    DynArray<int> stack;
    stack.push(bp.root);
    while (stack.num) {
      int n = stack.back();
      stack.erase(stack.num - 1, 1);
      const BroadPhase::Node& node = bp.nodes[n];
      if (node.isLeaf) continue;
      for (int k = 0; k < 2; k++) {
        int c = node.child[k];
        if (c == -1) continue;
        if (!inRange(c) || bp.nodes[c].isFree || bp.nodes[c].parent != n)
          fail("bpdata: bad child index", at.field(n, 16 + 4 * k));
        stack.push(c);
      }
    }
  }

  void checkIndices() const {
    for (int i = 0; i < bp.nodes.num; i++) {
      int parent = bp.nodes[i].parent;
      if (parent != -1 && !inRange(parent)) fail("bpdata: bad parent index", at.field(i, 24));
    }
    for (int i = 0; i < bp.dirty.num; i++)
      if (bp.dirty[i] != -1 && !inRange(bp.dirty[i])) fail("bpdata: bad dirty entry", at.dirtyAt + 4 * i);
    for (int i = 0; i < bp.pairs.num; i++)
      if (!inRange(bp.pairs[i].first) || !inRange(bp.pairs[i].second))
        fail("bpdata: bad pair", at.pairsAt + 8 * i);
  }
};

}  // namespace

void BroadPhase::save(OutputStream& s) const {
  s.put(nodes.num);
  for (const Node& n : nodes) {
    char record[RECORD_SIZE] = {};
    memcpy(record, &n, 30);
    s.write(record, RECORD_SIZE);
  }
  s.put(firstFree);
  s.put(root);
  s.put(dirty.num);
  if (dirty.num) s.write(dirty.data, 4 * dirty.num);
  s.put(pairs.num);
  if (pairs.num) s.write(pairs.data, 8 * pairs.num);
}

void BroadPhase::load(InputStream& s) {
  try {
    DumpLayout at{};
    nodes.resize(read_count(s, RECORD_SIZE));
    at.nodesAt = s.tell();
    for (Node& n : nodes) s.read(&n, RECORD_SIZE);
    at.headsAt = s.tell();
    s.get(firstFree);
    s.get(root);
    dirty.resize(read_count(s, 4));
    at.dirtyAt = s.tell();
    if (dirty.num) s.read(dirty.data, 4 * dirty.num);
    pairs.resize(read_count(s, 8));
    at.pairsAt = s.tell();
    if (pairs.num) s.read(pairs.data, 8 * pairs.num);
    DumpChecker(*this, at).check();
  } catch (...) {
    clear();
    throw;
  }
}

void BroadPhase::buildTimedOut(DummyTask& dummy) {
  try {
    PhysFSFileOutputStream out("bpdata", false);
    save(out);
  } catch (const OutputStream::Exception& e) {
    debug("cannot write bpdata: %s (at %d)", e.message, e.position);
  }
  debug("%d running tasks:", BuildBroadPhaseTask::live.load(std::memory_order_relaxed));
  dump_multi_task();
  debug("dummy task:");
  dummy.dump();
  fatal("Timeout in BroadPhase::updatePairs");
}

void test_broad_phase_data(const char* path) {
  debug("loading BroadPhase test data from %s", path);
  BroadPhase* bp = new BroadPhase;
  try {
    PhysFSFileInputStream in(path);
    bp->load(in);
  } catch (const InputStream::Exception& e) {
    debug("error in %s at %d: %s", path, e.position, e.message);
    delete bp;
    return;
  }
  debug("testing updatePairs()");
  for (int i = 0; i < 100; i++) bp->updatePairs([](int, int) {});
  debug("BroadPhase test done!");
  delete bp;
}
