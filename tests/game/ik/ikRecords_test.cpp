/*
 * Checks the binary form of a solver: its action tree followed by its particles. Most round trips
 * save a solver, load the bytes into an empty one and save again, since equal bytes show equal
 * content without comparing each field. Broken input is written by hand with Rec. Loading sends
 * object ids through the global loadedEntityMap, which the fixture fills beforehand and clears
 * afterwards along with the loaded curves. Solvers let go of their actions explicitly with
 * setAction(nullptr).
 */
#include <gtest/gtest.h>

#include <string>

#include "animCurves/scalarCurve.h"
#include "entityIdRemap.h"
#include "gen/gameobjWorldState.h"
#include "ik/ikActions.h"
#include "misc/qy_heapStats.h"
#include "misc/qy_log.h"
#include "misc/qy_memStreams.h"

namespace {

// The text logged after `start`, an earlier value of debug_log_text.num.
std::string log_since(int start) { return std::string(debug_log_text.data + start, size_t(debug_log_text.num - start)); }

DynArray<uint8_t> save_bytes(const IKSolver& s) {
  MemOutputStream out;
  s.save(out);
  return out.bytes;
}

bool same(const DynArray<uint8_t>& a, const DynArray<uint8_t>& b) {
  // The counts are compared first, so memcmp stays within both arrays.
  return a.num == b.num && memcmp(a.data, b.data, size_t(a.num)) == 0;
}

// Bytes written by hand: a u32/i32, a float, a short string.
struct Rec {
  // Each method returns the record itself, so a whole record can be written as one chain in stream
  // order.
  MemOutputStream out;
  Rec& i(int32_t v) { return out.put(v), *this; }
  Rec& f(float v) { return out.put(v), *this; }
  Rec& name(const char* n) { return out.writeShortString(n), *this; }
  Rec& particles(int n) {
    i(n);
    // Ten values for each particle: a zero id, a position with w = 1, the number k and four zero
    // floats.
    for (int k = 0; k < n; k++) i(0).f(0).f(0).f(0).f(1).i(k).f(0).f(0).f(0).f(0);
    return *this;
  }
};

class IKRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint32_t id : {7u, 8u, 9u}) loadedEntityMap[id] = id;  // ids reload as themselves
  }
  void TearDown() override {
    loadedEntityMap.clear();
    free_all_anim_curves();
  }

  // One of each class under a repeat, with every field away from its default.
  static IKSolver every_class() {
    IKSolver s;
    for (int k = 0; k < 4; k++) s.addParticlePos(GameObjId(7), k, make_vec4(float(k), 1, 2, 1));
    s.setParticleVel(2, make_vec4(0, 3, 0, 0));
    auto* root = new IKRepeat(3);
    auto* inner = new IKRepeat(-1);
    auto* rigid = new IKMapRigid(GameObjId(8));
    rigid->addParticle(1);
    rigid->points[0].lpos = make_vec4(0.5f, 0.25f, 2, 1);
    auto* pose = new IKCapturePose(GameObjId(9));
    // One entry for each of the four particles, because loading refuses a pose whose count differs
    // from the particle count.
    for (int k = 0; k < 4; k++) pose->lpos.push(make_vec4(float(k), 0, 1, 1));
    auto* aim = new IKPreAim(GameObjId(8));
    aim->addParticle(0);
    aim->addParticle(3);
    auto* len = new IKSolveLengthConstraints(nullptr);
    // The curve needs a file name, since saving a curve without one fails.
    ScalarCurve* curve = get_scalar_curve("anim/ik.anim", "soft");
    len->addConstraint(0, 1, 2.5f, 0.25f);
    len->addSoftConstraint(1, 2, 1.5f, 0.75f, curve);
    auto* ang = new IKSolveAngularConstraints;
    ang->addConstraint(0, 1, 2, 1.25f, 0.5f);
    // Covers the optional parts as well: no third particle and no rest length.
    ang->addConstraint(1, 2, -1, 0, 0.25f);
    auto* knee = new IKKneeConstraint(3);
    for (int k : {0, 1, 2}) knee->addParticle(k);
    knee->setFlatten(true);
    IKAction* children[] = {inner, rigid, pose, new IKCopyTransform(GameObjId(7), GameObjId(8)),
                            new IKMoveParticleToTarget(GameObjId(9), 2), aim,
                            new IKApplyLimb(GameObjId(7), GameObjId(8), 1, 2, make_vec4(0, 0.6f, 0, 0.8f)),
                            new IKApplySplineForward(GameObjId(8), -1, 1, 2), new IKApplySplineBackward(GameObjId(9), 0, 1, -1),
                            len, ang, knee};
    // The order matters to the round trip test, which finds the length constraints as child 9.
    for (IKAction* a : children) root->addAction(a);
    inner->addAction(new IKRepeat(0));
    s.setAction(root);
    return s;
  }
};

TEST_F(IKRecords, EveryClassSavesAndLoadsBackEqual) {
  IKSolver s = every_class();
  DynArray<uint8_t> first = save_bytes(s);
  MemInputStream in(first.data, first.num);
  IKSolver loaded;
  loaded.load(in);
  // The load has to consume exactly what the save wrote, with no bytes left over.
  EXPECT_EQ(in.tell(), first.num);
  EXPECT_TRUE(same(save_bytes(loaded), first));
  auto* root = static_cast<IKRepeat*>(loaded.getAction());
  EXPECT_EQ(root->refCount, 1);
  auto* len = static_cast<IKSolveLengthConstraints*>(root->actions[9]);
  // The curve comes back as the same shared object, found by its file and name. The solver pointer
  // is not restored and stays null.
  EXPECT_EQ(len->constraints[1].lenFunc, get_scalar_curve("anim/ik.anim", "soft"));
  EXPECT_EQ(len->solver, nullptr);
  s.setAction(nullptr);
  loaded.setAction(nullptr);
}

TEST_F(IKRecords, IdsAreRemappedThroughTheLoadMap) {
  loadedEntityMap.clear();
  // Only 7 has a new id. The saved 9 has none and loads as 0 with a warning, while 0 stays 0.
  loadedEntityMap[7] = 70;
  IKSolver s;
  s.addParticle(GameObjId(7), 0);
  auto* root = new IKRepeat(0);
  root->addAction(new IKCopyTransform(GameObjId(7), GameObjId(0)));
  root->addAction(new IKMoveParticleToTarget(GameObjId(9), 0));
  s.setAction(root);
  DynArray<uint8_t> bytes = save_bytes(s);
  MemInputStream in(bytes.data, bytes.num);
  IKSolver loaded;
  // Noted just before the load so that only its own messages are searched.
  int start = debug_log_text.num;
  loaded.load(in);
  auto* r = static_cast<IKRepeat*>(loaded.getAction());
  auto* copy = static_cast<IKCopyTransform*>(r->actions[0]);
  EXPECT_EQ(copy->target, GameObjId(70));
  EXPECT_EQ(copy->source, GameObjId(0));
  EXPECT_EQ(static_cast<IKMoveParticleToTarget*>(r->actions[1])->target, GameObjId(0));
  EXPECT_EQ(loaded.particles[0].obj, GameObjId(70));
  EXPECT_NE(log_since(start).find("warning: invalid entity id #9 loaded at"), std::string::npos);
  s.setAction(nullptr);
  loaded.setAction(nullptr);
}

// A solver without an action saves a repeat that does nothing.
TEST_F(IKRecords, SolverWithoutActionSavesAnIdleRepeat) {
  IKSolver s;
  s.addParticle(GameObjId(7), 0);
  DynArray<uint8_t> bytes = save_bytes(s);
  Rec want;
  // A repeat stores its child count, its children and then its iterations: 0 children and -1
  // iterations. The 1 after them is the solver's particle count.
  want.name("IKRepeat").i(0).i(-1).i(1);
  // Stops the test before memcmp could read past a shorter save.
  ASSERT_GE(bytes.num, want.out.bytes.num);
  EXPECT_EQ(memcmp(bytes.data, want.out.bytes.data, size_t(want.out.bytes.num)), 0);
  MemInputStream in(bytes.data, bytes.num);
  IKSolver loaded;
  loaded.load(in);
  auto* r = static_cast<IKRepeat*>(loaded.getAction());
  EXPECT_EQ(r->iterations, -1);
  EXPECT_EQ(r->actions.num, 0);
  loaded.setAction(nullptr);
}

// A script can make the bare base action (it does nothing) and hang it as the
// root or as a child: it saves as the idle repeat and loads back as one.
TEST_F(IKRecords, BareBaseActionsSaveAsIdleRepeats) {
  IKSolver none;
  none.addParticle(GameObjId(7), 0);
  // Both copies are taken before any action is set, so they share the particle data but no action.
  IKSolver asRoot(none), asChild(none);
  asRoot.setAction(new IKAction);
  auto* repeat = new IKRepeat(2);
  repeat->addAction(new IKAction);
  asChild.setAction(repeat);
  EXPECT_TRUE(same(save_bytes(asRoot), save_bytes(none)));
  for (IKSolver* s : {&asRoot, &asChild}) {
    DynArray<uint8_t> bytes = save_bytes(*s);
    MemInputStream in(bytes.data, bytes.num);
    IKSolver loaded;
    loaded.load(in);
    auto* root = static_cast<IKRepeat*>(loaded.getAction());
    // The bare action is the root in one solver and the only child of the root in the other.
    auto* idle = s == &asRoot ? root : static_cast<IKRepeat*>(root->actions[0]);
    EXPECT_EQ(idle->iterations, -1);
    EXPECT_EQ(idle->actions.num, 0);
    EXPECT_TRUE(same(save_bytes(loaded), bytes));
    loaded.setAction(nullptr);
    s->setAction(nullptr);
  }
}

// An action that is or holds the repeat would make a loop every pass walks
// forever: adding it is a script error and changes nothing. Shared actions
// under two repeats stay legal.
TEST(IKRepeats, AddingAnActionThatHoldsTheRepeatIsRefused) {
  auto* leaf = new IKPreAim(GameObjId(7));
  auto* inner = new IKRepeat(0);
  auto* root = new IKRepeat(1);
  // No solver holds these two, so the test takes its own references and releases them at the end.
  for (IKAction* a : {static_cast<IKAction*>(inner), static_cast<IKAction*>(root)}) a->addRef();
  inner->addAction(leaf);
  root->addAction(inner);
  root->addAction(leaf);
  // The refused cases are a repeat added to itself and one added below itself. Adding leaf to root
  // a second time makes no loop and is allowed.
  struct Case {
    IKRepeat* to;
    IKAction* action;
    bool refused;
  } cases[] = {{root, root, true}, {inner, root, true}, {inner, inner, true}, {root, leaf, false}};
  for (const Case& c : cases) {
    int actions = c.to->actions.num, refs = c.action->refCount;
    bool refused = false;
    try {
      c.to->addAction(c.action);
    } catch (const sqbind::SquirrelError&) {
      refused = true;
    }
    EXPECT_EQ(refused, c.refused) << actions;
    EXPECT_EQ(c.to->actions.num, actions + (c.refused ? 0 : 1));
    EXPECT_EQ(c.action->refCount, refs + (c.refused ? 0 : 1));
  }
  // One reference from inner and two from root, which holds leaf twice.
  EXPECT_EQ(leaf->refCount, 3);
  IKAction::release(inner);
  IKAction::release(root);
}

// The writer refuses a tree the reader would refuse, so no save succeeds that
// cannot be loaded; a repeat holding itself fails the same way.
TEST_F(IKRecords, TreesNestedPastTheLoadLimitFailTheSave) {
  struct Case {
    int repeats;  // nested in a chain, the root first
    bool saves;
  } cases[] = {{1, true}, {33, true}, {34, false}};
  // The root is at depth 0, so 33 repeats reach depth 32, the deepest allowed, and the 34th goes
  // past it.
  for (const Case& c : cases) {
    IKSolver s;
    auto* root = new IKRepeat(0);
    s.setAction(root);
    IKRepeat* last = root;
    for (int k = 1; k < c.repeats; k++) {
      auto* next = new IKRepeat(0);
      // Each new repeat is still empty when it is added, so the chain can grow past the limit
      // without the adder refusing it.
      last->addAction(next);
      last = next;
    }
    MemOutputStream out;
    try {
      s.save(out);
      EXPECT_TRUE(c.saves) << c.repeats;
      MemInputStream in(out.bytes.data, out.bytes.num);
      IKSolver loaded;
      loaded.load(in);
      EXPECT_TRUE(same(save_bytes(loaded), out.bytes)) << c.repeats;
      loaded.setAction(nullptr);
    } catch (const OutputStream::Exception& e) {
      EXPECT_FALSE(c.saves) << c.repeats;
      EXPECT_NE(std::string(e.message).find("nested deeper than 32"), std::string::npos) << e.message;
    }
    s.setAction(nullptr);
  }
  IKSolver s;
  auto* loop = new IKRepeat(0);
  s.setAction(loop);
  loop->actions.push(loop);  // as no script can add it, past the adder's check
  loop->addRef();
  MemOutputStream out;
  EXPECT_THROW(s.save(out), OutputStream::Exception);
  loop->actions.eraseAll();  // its own reference, without the release that would free it
  loop->refCount--;
  // The count is back to the solver's single reference, so this frees the repeat.
  s.setAction(nullptr);
}

TEST_F(IKRecords, CurveOutsideANamedFileFailsTheSave) {
  IKSolver s;
  auto* len = new IKSolveLengthConstraints(nullptr);
  // The failure has to name the curve, so the message is checked as well as the exception.
  len->addSoftConstraint(0, 0, 1, 0.5f, get_scalar_curve("", "loose"));
  s.setAction(len);
  MemOutputStream out;
  try {
    s.save(out);
    ADD_FAILURE() << "no exception";
  } catch (const OutputStream::Exception& e) {
    EXPECT_NE(std::string(e.message).find("\"loose\""), std::string::npos) << e.message;
  }
  s.setAction(nullptr);
}

// Damaged records fail with their message, leave the solver as it was and leak nothing.
TEST_F(IKRecords, DamagedRecordsFailCleanly) {
  Rec unknown, negative, huge, deep, index, none, pose, cut, childCut;
  unknown.name("IKBogus");
  negative.name("IKPreAim").i(7).i(-1);
  huge.name("IKSolveAngularConstraints").i(1000);
  // Forty repeats that each announce one child; the reader must stop at its limit before the data
  // runs out.
  for (int d = 0; d < 40; d++) deep.name("IKRepeat").i(1);
  // The particles come after the actions in the stream, so index 5 can be judged only once the
  // count of 2 has been read. By then the action already exists and must be freed.
  index.name("IKMoveParticleToTarget").i(9).i(5).particles(2);
  // The -1 is the limb's first particle, which is required, unlike a spline neighbour.
  none.name("IKApplyLimb").i(7).i(8).i(-1).i(1).f(0).f(0).f(0).f(1).particles(2);
  pose.name("IKCapturePose").i(9).i(1).f(0).f(0).f(0).f(1).particles(2);
  cut.name("IKKneeConstraint").i(2).i(0);
  // The first child is complete and the second breaks off after its target, so the failure has to
  // free the finished child, the partial one and their parent.
  childCut.name("IKRepeat").i(2).name("IKCopyTransform").i(7).i(8).name("IKPreAim").i(7);
  struct Case {
    Rec* rec;
    const char* message;
  } cases[] = {
      {&unknown, "unknown IK class IKBogus"},
      {&negative, "negative IK count -1"},
      {&huge, "IK count 1000 exceeds"},
      {&deep, "IK actions nested deeper than 32 levels"},
      {&index, "IK particle index outside the solver's particles"},
      {&none, "IK particle index outside the solver's particles"},
      {&pose, "IKCapturePose pose count differs from the particle count"},
      {&cut, ""},
      {&childCut, ""},
  };
  IKSolver s;
  s.addParticle(GameObjId(7), 3);
  // A solver that already has content shows that a failed load replaces neither its action nor its
  // particles.
  auto* kept = new IKRepeat(5);
  s.setAction(kept);
  for (const Case& c : cases) {
    // Taken before the stream is made and compared after the handler has ended, so the exception
    // itself is gone by then. Any difference is memory the failed load kept.
    int64_t live = heap_thread_live_blocks();
    MemInputStream in(c.rec->out.bytes.data, c.rec->out.bytes.num);
    try {
      s.load(in);
      ADD_FAILURE() << "loaded: " << c.message;
    } catch (const InputStream::Exception& e) {
      EXPECT_NE(std::string(e.message).find(c.message), std::string::npos) << e.message;
      EXPECT_GE(e.position, 0);
    }
    EXPECT_EQ(heap_thread_live_blocks(), live) << c.message;
    EXPECT_EQ(s.getAction(), kept);
    EXPECT_EQ(s.particles.num, 1);
  }
  s.setAction(nullptr);
}

}  // namespace
