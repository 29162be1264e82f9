// Behaviour trees: what containers return and call, scripted nodes and their
// errors, the Behavior component's root, whole trees released, and the views.
#include <imgui.h>

#include <string>

#include "behavior/behaviorNodes.h"
#include "gen/gameobjScript.h"
#include "headlessImgui.h"
#include "misc/qy_heapStats.h"
#include "misc/qy_memStreams.h"
#include "misc/qy_messages.h"
#include "worldScriptFixture.h"

namespace {

// Returns its result and counts its calls.
class Probe : public BaseBehavior {
 public:
  int result;
  int calls = 0;
  explicit Probe(int r) : result(r) {}
  int update(GameObj_Stored&) override {
    calls++;
    return result;
  }
};

template <class C>
C* container_of(std::initializer_list<BaseBehavior*> children) {
  C* c = new C;
  c->addRef();
  for (BaseBehavior* b : children) c->append(b);
  return c;
}

TEST(BehaviorTrees, SequenceStopsAtTheFirstActingChildAndParallelRunsAll) {
  Probe a(-1), b(3), d(7);
  for (Probe* p : {&a, &b, &d}) p->addRef();  // kept alive by the test
  GameObj_Stored obj;
  auto* seq = container_of<SequenceBehavior>({&a, &b, &d});
  EXPECT_EQ(seq->update(obj), 3);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(d.calls, 0);
  auto* par = container_of<ParallelBehavior>({&a, &b, &d});
  EXPECT_EQ(par->update(obj), 7);
  EXPECT_EQ(a.calls, 2);
  EXPECT_EQ(b.calls, 2);
  EXPECT_EQ(d.calls, 1);
  Probe low(-5);
  low.addRef();
  auto* negatives = container_of<ParallelBehavior>({&low});
  EXPECT_EQ(negatives->update(obj), -1) << "any negative is 'did not act'";
  for (BaseBehavior* c : {static_cast<BaseBehavior*>(seq), static_cast<BaseBehavior*>(par),
                          static_cast<BaseBehavior*>(negatives)})
    BaseBehavior::release(c);
  EXPECT_EQ(a.refCount, 1) << "the containers gave their references back";
  SequenceBehavior emptySeq;
  ParallelBehavior emptyPar;
  BehaviorContainer bare;
  EXPECT_EQ(emptySeq.update(obj), -1);
  EXPECT_EQ(emptyPar.update(obj), -1);
  EXPECT_EQ(bare.update(obj), -1);
  bare.append(nullptr);
  EXPECT_EQ(bare.children.num, 0);
}

// A sequence ends at the first result that is not below 0: 0 acts too.
TEST(BehaviorTrees, SequenceEndsAtTheFirstResultNotBelowZero) {
  struct Case {
    int results[3];
    int expected;
    int calls;  // children called
  } cases[] = {{{-1, 0, 7}, 0, 2}, {{0, 3, 7}, 0, 1}, {{-2, -1, 0}, 0, 3}, {{-1, -1, -1}, -1, 3}};
  for (const Case& c : cases) {
    Probe p[3] = {Probe(c.results[0]), Probe(c.results[1]), Probe(c.results[2])};
    for (Probe& q : p) q.addRef();
    auto* seq = container_of<SequenceBehavior>({&p[0], &p[1], &p[2]});
    GameObj_Stored obj;
    EXPECT_EQ(seq->update(obj), c.expected) << c.results[0] << c.results[1] << c.results[2];
    EXPECT_EQ(p[0].calls + p[1].calls + p[2].calls, c.calls) << c.results[0] << c.results[1] << c.results[2];
    BaseBehavior::release(seq);
  }
}

// Appends from the top down (each sees an empty node) nest a tree to any
// depth. Past the nesting limit it does not run (an error message instead), it
// cannot be appended, and its release frees it: never a native stack overflow.
// A tree at the limit cannot go under one more container either.
TEST(BehaviorTrees, DeepTreesStopAtTheLimitWithAnErrorAndAreFreed) {
  struct Case {
    int containers;  // nested in a chain, the root first, a probe under the last
    int result;
  } cases[] = {{64, 5}, {65, -1}, {1 << 19, -1}};
  for (const Case& c : cases) {
    Probe probe(5);
    probe.addRef();
    auto* root = container_of<SequenceBehavior>({});
    BehaviorContainer* last = root;
    for (int k = 1; k < c.containers; k++) {
      auto* next = k % 2 ? static_cast<BehaviorContainer*>(new ParallelBehavior) : new SequenceBehavior;
      last->append(next);
      last = next;
    }
    last->append(&probe);
    set_error_message(nullptr);
    GameObj_Stored obj;
    EXPECT_EQ(root->update(obj), c.result) << c.containers;
    EXPECT_EQ(probe.calls, c.result < 0 ? 0 : 1) << c.containers;
    EXPECT_EQ(has_error_message(), c.result < 0) << c.containers;
    if (c.result < 0) {
      EXPECT_STREQ(error_message_text.data, "behaviour tree nested deeper than 64 levels");
    }
    auto* top = container_of<SequenceBehavior>({});
    try {
      top->append(root);
      ADD_FAILURE() << c.containers << " appended";
    } catch (const sqbind::SquirrelError& e) {
      EXPECT_STREQ(e.msg, "behaviour tree nested deeper than 64 levels") << c.containers;
    }
    EXPECT_THROW(last->append(root), sqbind::SquirrelError) << c.containers;
    BaseBehavior::release(top);
    BaseBehavior::release(root);
    EXPECT_EQ(probe.refCount, 1) << c.containers;
  }
  set_error_message(nullptr);
}

TEST(BehaviorTrees, TheLastReleaseFreesTheWholeTree) {
  int64_t before = heap_thread_live_blocks();
  {
    auto* leaf = new FlockBehavior;
    auto* inner = container_of<ParallelBehavior>({leaf, new ConsumeManaBehavior, new ScriptedBehavior({})});
    auto* root = new SequenceBehavior;
    root->append(inner);
    root->append(leaf);  // one node under two parents
    BaseBehavior::release(inner);
    auto* copy = new BehaviorContainer(*root);
    EXPECT_EQ(inner->refCount, 2);
    Behavior a;
    a.setBehavior(root);
    a.setBehavior(root);
    EXPECT_EQ(root->refCount, 1) << "setting the held root again keeps it";
    Behavior b(a);
    EXPECT_EQ(root->refCount, 2);
    copy->addRef();
    BaseBehavior::release(copy);
    EXPECT_EQ(inner->refCount, 1);
    EXPECT_EQ(leaf->refCount, 2);
  }
  EXPECT_EQ(heap_thread_live_blocks(), before);
}

// A node that is or holds the container would make a loop every update walks
// forever: appending it is a script error and changes nothing. Shared nodes
// under two parents stay legal.
TEST(BehaviorTrees, AppendingANodeThatHoldsTheContainerIsRefused) {
  auto* leaf = new FlockBehavior;
  auto* inner = container_of<ParallelBehavior>({leaf});
  auto* root = container_of<SequenceBehavior>({inner, leaf});
  struct Case {
    BehaviorContainer* to;
    BaseBehavior* node;
    bool refused;
  } cases[] = {{root, root, true}, {inner, root, true}, {inner, inner, true}, {root, leaf, false}};
  for (const Case& c : cases) {
    int children = c.to->children.num, refs = c.node->refCount;
    bool refused = false;
    try {
      c.to->append(c.node);
    } catch (const sqbind::SquirrelError&) {
      refused = true;
    }
    EXPECT_EQ(refused, c.refused) << children;
    EXPECT_EQ(c.to->children.num, children + (c.refused ? 0 : 1));
    EXPECT_EQ(c.node->refCount, refs + (c.refused ? 0 : 1));
  }
  EXPECT_EQ(leaf->refCount, 3);
  BaseBehavior::release(inner);
  BaseBehavior::release(root);
}

// The writer refuses a tree the reader would refuse, so no save succeeds that
// cannot be loaded; a container holding itself fails the same way.
TEST(BehaviorTrees, TreesNestedPastTheLoadLimitFailTheSave) {
  struct Case {
    int containers;  // nested in a chain, the root first
    bool saves;
  } cases[] = {{1, true}, {65, true}, {66, false}};
  for (const Case& c : cases) {
    auto* root = container_of<SequenceBehavior>({});
    BehaviorContainer* last = root;
    for (int k = 1; k < c.containers; k++) {
      auto* next = new ParallelBehavior;
      last->append(next);
      last = next;
    }
    MemOutputStream out;
    try {
      root->save(out);
      EXPECT_TRUE(c.saves) << c.containers;
      MemInputStream in(out.bytes.data, out.bytes.num);
      BaseBehavior* loaded = BaseBehavior::loadDerived(in);
      MemOutputStream again;
      loaded->save(again);
      EXPECT_EQ(again.bytes.num, out.bytes.num) << c.containers;
      EXPECT_EQ(memcmp(again.bytes.data, out.bytes.data, size_t(out.bytes.num)), 0) << c.containers;
      BaseBehavior::release(loaded);
    } catch (const OutputStream::Exception& e) {
      EXPECT_FALSE(c.saves) << c.containers;
      EXPECT_NE(std::string(e.message).find("nested deeper than 64"), std::string::npos) << e.message;
    }
    BaseBehavior::release(root);
  }
  auto* loop = container_of<SequenceBehavior>({});
  loop->children.push(loop);  // as no script can append it, past the check
  loop->addRef();
  MemOutputStream out;
  EXPECT_THROW(loop->save(out), OutputStream::Exception);
  loop->children.eraseAll();  // its own reference, without the release that would free it
  loop->refCount--;
  BaseBehavior::release(loop);
}

class ScriptedBehaviorTest : public WorldScriptTest {
 protected:
  GameObj_Stored obj;
  void SetUp() override {
    WorldScriptTest::SetUp();
    sqbind::ClassBinder<GameObj_Stored>(vm, "GameObj_Stored", nullptr).method(&GameObj_Stored::getId, "getId");
    static uint32_t row[1] = {1234};
    obj.row = row;
  }
};

TEST_F(ScriptedBehaviorTest, TheFunctionGetsTheObjectAndTheRootTable) {
  ASSERT_TRUE(run(R"(
    seen <- 0;
    function act(o) { seen = o.getId(); return this == getroottable() ? 9 : 0; }
  )"));
  ScriptedBehavior n(global("act"));
  SQInteger top = sq_gettop(vm);
  EXPECT_EQ(n.update(obj), 9);
  EXPECT_EQ(global("seen").obj._unVal.pUserPointer, reinterpret_cast<void*>(uintptr_t(1234)));
  EXPECT_EQ(sq_gettop(vm), top);
}

TEST_F(ScriptedBehaviorTest, AnErrorIsShownOnceAndSwitchesTheNodeOff) {
  ASSERT_TRUE(run(R"(
    calls <- 0;
    function bad(o) { calls++; throw "boom"; }
    function text(o) { calls++; return "three"; }
  )"));
  for (const char* fn : {"bad", "text"}) {
    SCOPED_TRACE(fn);
    ScriptedBehavior n(global(fn));
    sqbind::setGlobal(vm, "calls", 0);
    SQInteger top = sq_gettop(vm);
    EXPECT_EQ(n.update(obj), -1);
    EXPECT_EQ(error_bar().rfind("Error in behavior script:\n", 0), 0u) << error_bar();
    set_error_message(nullptr);
    EXPECT_EQ(n.update(obj), -1);
    EXPECT_EQ(n.update(obj), -1);
    EXPECT_EQ(error_bar(), "") << "shown once";
    EXPECT_EQ(global("calls").obj._unVal.nInteger, 1);
    EXPECT_EQ(sq_gettop(vm), top);
  }
}

TEST_F(ScriptedBehaviorTest, ANullFunctionOrAGoneRootDoesNothing) {
  ScriptedBehavior none{sqbind::SqObject()};
  EXPECT_TRUE(none.func.isNull());
  EXPECT_EQ(none.update(obj), -1);
  EXPECT_EQ(error_bar(), "");
}

// The views as text: a closed header shows only itself.
TEST(BehaviorViews, EachNodeShowsItsLine) {
  ImGuiIO& io = create_headless_imgui();
  static std::string logged;
  io.SetClipboardTextFn = [](void*, const char* text) { logged = text; };
  auto* tree = container_of<BehaviorContainer>({new FlockBehavior, new ConsumeManaBehavior, new ScriptedBehavior({}),
                                                new SequenceBehavior, new ParallelBehavior, new BaseBehavior});
  SequenceBehavior* seq = static_cast<SequenceBehavior*>(tree->children[3]);
  seq->append(new FlockBehavior);
  ImGui::NewFrame();
  ImGui::Begin("behaviour");
  ImGui::LogToClipboard();
  tree->doImgui();
  ImGui::LogFinish();
  ImGui::End();
  ImGui::Render();
  ImGui::DestroyContext();
  EXPECT_EQ(logged.find("Flock"), logged.rfind("Flock")) << "the closed sequence hides its child\n" << logged;
  for (const char* text : {"Flock", "ConsumeMana", "Scripted ", "Sequence", "Parallel"})
    EXPECT_NE(logged.find(text), std::string::npos) << text << "\n" << logged;
  BaseBehavior::release(tree);
}

}  // namespace
