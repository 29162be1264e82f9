/*
 * Exercises IKSolver by itself: particles are reached by index, and the action tree is held by
 * reference counts. The first two tests cover how an index is handed out and what one outside the
 * array does. The next two compare the thread's live heap blocks before and after to prove that
 * dropped references free the tree. The last moves a solver and follows the move down to the
 * actions.
 */
#include "misc/qy_heapStats.h"
#include "ikFixture.h"

namespace {

TEST(IKSolver, OneParticlePerObjectAndKey) {
  IKSolver s;
  int a = s.addParticle(GameObjId(7), 1);
  s.setParticlePos(a, make_vec4(1, 2, 3, 1));
  EXPECT_EQ(s.addParticle(GameObjId(7), 1), a);
  EXPECT_TRUE(near3(s.getParticlePos(a), make_vec4(1, 2, 3, 1)));  // not reset
  // Both halves of the pair count: (7, 2) and (8, 1) each share one half with the first particle,
  // yet get new indices 1 and 2.
  int b = s.addParticle(GameObjId(7), 2);
  int c = s.addParticle(GameObjId(8), 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(getw(s.getParticlePos(b)), 1.0f);
  // Unlike addParticle, this call does overwrite the position of a pair that already exists.
  EXPECT_EQ(s.addParticlePos(GameObjId(7), 2, make_vec4(4, 5, 6, 1)), b);
  EXPECT_TRUE(near3(s.getParticlePos(b), make_vec4(4, 5, 6, 1)));
}

TEST(IKSolver, OutOfRangeReadsZeroAndWritesNothing) {
  IKSolver s;
  s.addParticlePos(GameObjId(1), 0, make_vec4(1, 1, 1, 1));
  s.setParticleVel(0, make_vec4(2, 2, 2, 0));
  // One below the range, the first index past the single particle, and one so large that a 32-bit
  // byte offset made from it would overflow.
  for (int i : {-1, 1, 1 << 30}) {
    EXPECT_EQ(sign_mask(vcmp_eq(s.getParticlePos(i), vzero())), 15) << i;
    EXPECT_EQ(sign_mask(vcmp_eq(s.getParticleVel(i), vzero())), 15) << i;
    s.setParticlePos(i, make_vec4(9, 9, 9, 9));
    s.setParticleVel(i, make_vec4(9, 9, 9, 9));
  }
  EXPECT_EQ(s.particles.num, 1);
  EXPECT_TRUE(near3(s.getParticlePos(0), make_vec4(1, 1, 1, 1)));
  EXPECT_TRUE(near3(s.getParticleVel(0), make_vec4(2, 2, 2, 0)));
}

TEST(IKSolver, SettingTheHeldActionAgainKeepsIt) {
  int64_t live = heap_thread_live_blocks();
  {
    IKSolver s;
    auto* a = new IKRepeat(0);
    s.setAction(a);
    s.setAction(a);
    // The count equals the number of holders. Releasing the old action before taking the new
    // reference would free it here, since both are the same object.
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(s.getAction(), a);
    s.setAction(nullptr);
    EXPECT_EQ(s.getAction(), nullptr);
  }
  EXPECT_EQ(heap_thread_live_blocks(), live);
}

// Copies share one tree; the last destruction frees it with every child.
TEST(IKSolver, CopiesShareTheTreeUntilTheLastIsDestroyed) {
  int64_t live = heap_thread_live_blocks();
  auto* s = new IKSolver;
  s->addParticle(GameObjId(3), 0);
  auto* root = new IKRepeat(2);
  auto* inner = new IKRepeat(0);
  inner->addAction(new IKKneeConstraint(0));
  root->addAction(inner);
  root->addAction(new IKSolveLengthConstraints(nullptr));
  s->setAction(root);
  auto* copy = new IKSolver(*s);
  EXPECT_EQ(copy->getAction(), root);
  EXPECT_EQ(root->refCount, 2);
  EXPECT_EQ(copy->particles.num, 1);
  EXPECT_EQ(copy->particles.cap, 1);
  delete s;
  EXPECT_EQ(root->refCount, 1);
  // The solvers share the root alone, so copying one adds no reference to the children.
  EXPECT_EQ(inner->refCount, 1);
  auto* repeatCopy = new IKRepeat(*root);  // a copied repeat holds its own child references
  EXPECT_EQ(inner->refCount, 2);
  delete repeatCopy;
  delete copy;
  EXPECT_EQ(heap_thread_live_blocks(), live);
}

TEST(IKSolver, TransformMovesPositionsAndPassesThroughRepeats) {
  IKSolver s;
  s.addParticlePos(GameObjId(1), 0, make_vec4(1, 2, 3, 1));
  s.setParticleVel(0, make_vec4(0, 0, 4, 0));
  auto* root = new IKRepeat(0);
  auto* counter = new CountingAction;
  root->addAction(counter);
  root->addAction(new IKKneeConstraint(0));
  s.setAction(root);
  s.transform(quat_identity(), make_vec4(10, 0, 0, 1), 1.0f);
  EXPECT_TRUE(near3(s.getParticlePos(0), make_vec4(11, 2, 3, 1)));
  // The offset's own w is 1, so a plain four-lane add would leave 2 here.
  EXPECT_EQ(getw(s.getParticlePos(0)), 1.0f);
  EXPECT_TRUE(near3(s.getParticleVel(0), make_vec4(0, 0, 4, 0)));
  EXPECT_EQ(counter->moves, 1);
  // A quarter turn about y with scale 2: under the row convention z goes to -x.
  s.transform(quat_rot_y(1.5707963f), vzero(), 2.0f);
  EXPECT_TRUE(near3(s.getParticleVel(0), make_vec4(-8, 0, 0, 0)));
  s.setAction(nullptr);
}

}  // namespace
