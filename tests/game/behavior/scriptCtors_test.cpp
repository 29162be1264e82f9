// The script constructors of behaviour nodes and inverse-kinematics actions, run
// from scripts/*.nut with their expectations inline. The natives:
//   describe(x)      the native object behind an instance: class, fields, refs
//   obj(n)           entity id n as scripts hold it
//   native_blocks()  engine-heap blocks held outside the VM (nodes, lists)
//   solver           an IKSolver instance
#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "behavior/behaviorNodes.h"
#include "behavior/behaviorScript.h"
#include "ik/ikScript.h"
#include "misc/qy_heapStats.h"
#include "scriptExpectations.h"
#include "squirrel/sqbind_vec4f.h"
#include "worldScriptFixture.h"

// Declared here by hand. native_blocks subtracts this count from the thread's heap count, so that
// blocks owned by the VM drop out.
int64_t sq_vm_live_blocks();

namespace {

using namespace script_expect;

// Set by the test body before its script runs, so that fields_of can tell this solver from another
// one. It points at a local of that body and is valid only while the body runs.
IKSolver* given_solver = nullptr;

// Callers pass typeid of the dereferenced pointer, so the name is that of the object's dynamic
// class and not of the base it is held by.
std::string class_name(const void* object, const std::type_info& t) {
  (void)object;
  int status = 0;
  // With a null output buffer the demangler allocates the result with malloc, hence the free
  // below, after the text has been copied. On failure it returns null, which free accepts, and the
  // mangled name is used.
  char* s = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string name = status == 0 ? s : t.name();
  free(s);
  return name;
}

std::string vec(__m128 v) {
  std::ostringstream o;
  o << "(" << getx(v) << "," << gety(v) << "," << getz(v) << "," << getw(v) << ")";
  return o.str();
}

// The casts are tried one after another without else, so a class deriving from another listed one
// prints the fields of both, and an unlisted class gives an empty string. Each piece starts with a
// space because describe appends it straight to the class name.
std::string fields_of(IKAction* a) {
  std::ostringstream o;
  if (auto* x = dynamic_cast<IKApplyLimb*>(a))
    o << " limb=" << x->limb.id << " parent=" << x->parent.id << " from=" << x->from << " to=" << x->to
      << " localRot=" << vec(x->localRot);
  if (auto* x = dynamic_cast<IKApplySpline*>(a))
    o << " obj=" << x->obj.id << " before=" << x->before << " at=" << x->at << " after=" << x->after;
  if (auto* x = dynamic_cast<IKCapturePose*>(a)) o << " target=" << x->target.id << " lpos=" << x->lpos.num;
  if (auto* x = dynamic_cast<IKCopyTransform*>(a)) o << " target=" << x->target.id << " source=" << x->source.id;
  if (auto* x = dynamic_cast<IKKneeConstraint*>(a))
    o << " pole=" << x->pole << " particles=" << x->particles.num << " flatten=" << x->flatten;
  if (auto* x = dynamic_cast<IKMapRigid*>(a)) o << " target=" << x->target.id << " points=" << x->points.num;
  if (auto* x = dynamic_cast<IKMoveParticleToTarget*>(a))
    o << " target=" << x->target.id << " particle=" << x->particle;
  if (auto* x = dynamic_cast<IKPreAim*>(a)) o << " target=" << x->target.id << " particles=" << x->particles.num;
  if (auto* x = dynamic_cast<IKRepeat*>(a)) o << " iterations=" << x->iterations << " actions=" << x->actions.num;
  if (auto* x = dynamic_cast<IKSolveAngularConstraints*>(a))
    o << " constraints=" << x->constraints.num << " highlighted=" << x->highlighted;
  // The address would differ between runs, so the pointer is reduced to a word that a script can
  // expect.
  if (auto* x = dynamic_cast<IKSolveLengthConstraints*>(a))
    o << " solver=" << (!x->solver ? "null" : x->solver == given_solver ? "given" : "other")
      << " constraints=" << x->constraints.num << " highlighted=" << x->highlighted;
  return o.str();
}

// Sequences and parallels pass the container cast too, so they also print their child count.
std::string fields_of(BaseBehavior* b) {
  std::ostringstream o;
  if (auto* x = dynamic_cast<BehaviorContainer*>(b)) o << " children=" << x->children.num;
  if (auto* x = dynamic_cast<ScriptedBehavior*>(b)) o << " func=" << (x->func.isNull() ? "null" : "set");
  return o.str();
}

// A raw Squirrel closure: slot 1 holds `this`, so the argument is in slot 2. The fallback text
// stays if none of the three types matches. Returning 1 tells the VM that the pushed string is the
// result.
SQInteger describe(SQVM* vm) {
  std::string s = "not a native object";
  if (auto* b = sqbind::getInstOrNull<BaseBehavior>(vm, 2))
    s = class_name(b, typeid(*b)) + fields_of(b) + " refs=" + std::to_string(b->refCount);
  else if (auto* a = sqbind::getInstOrNull<IKAction>(vm, 2))
    s = class_name(a, typeid(*a)) + fields_of(a) + " refs=" + std::to_string(a->refCount);
  else if (auto* c = sqbind::getInstOrNull<IKAngularConstraint>(vm, 2))
    s = "IKAngularConstraint a=" + std::to_string(c->a) + " b=" + std::to_string(c->b) + " c=" + std::to_string(c->c);
  sq_pushstring(vm, s.c_str(), -1);
  return 1;
}

GameObjId obj(int n) { return GameObjId(uint32_t(n)); }
// If the thread holds 120 blocks and the VM 100 of them, a script sees 20.
int native_blocks() { return int(heap_thread_live_blocks() - sq_vm_live_blocks()); }

class ScriptCtorTest : public WorldScriptTest, public testing::WithParamInterface<std::string> {};

TEST_P(ScriptCtorTest, MatchesExpectations) {
  std::ifstream f(GetParam(), std::ios::binary);
  std::string src((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Expectation e = parse_expectations(src);
  echoed.clear();
  bind_vec4f(vm);
  bind_behavior_classes(vm);
  bind_ik_classes(vm);
  sqbind::ClassBinder<IKSolver>(vm, "IKSolver", nullptr);
  IKSolver solver;
  given_solver = &solver;
  sqbind::setGlobal(vm, "solver", &solver);
  sqbind::bindFunction(vm, &obj, "obj");
  sqbind::bindFunction(vm, &native_blocks, "native_blocks");
  // Both functions take the VM itself and are registered through the stack API. Before sq_newslot
  // the stack holds table, name and closure, so the table is at -3; the call pops the other two
  // and sq_poptop removes the table, leaving the stack balanced for the next pass.
  for (auto [name, fn] : {std::pair{"echo", &echo}, std::pair{"describe", &describe}}) {
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    sq_newclosure(vm, fn, 0);
    sq_newslot(vm, -3, SQFalse);
    sq_poptop(vm);
  }
  std::string error;
  if (!sqbind::compile_buffer(vm, src.data(), int(src.size()), GetParam().c_str())) error = "compile error";
  sq_pushroottable(vm);
  // The one parameter is the root table, passed as `this`. After a compile error there is no
  // closure to call, so the first condition must come first.
  if (error.empty() && SQ_FAILED(sq_call(vm, 1, SQFalse, SQTrue))) {
    sq_getlasterror(vm);
    const char* s = "";
    // A script can throw any value, so it is turned into a string before it is read.
    sq_tostring(vm, -1);
    sq_getstring(vm, -1, &s);
    error = s;
  }
  // An expected error only has to match the start of the real one: "boom" accepts "boom at 3".
  // With none expected, a compile error fails here as well.
  if (e.runtimeError.empty()) EXPECT_EQ(error, "");
  else EXPECT_EQ(error.substr(0, e.runtimeError.size()), e.runtimeError) << error;
  EXPECT_EQ(split_lines(echoed), e.lines);
  for (const std::string& text : e.logged) EXPECT_NE(log().find(text), std::string::npos) << text << "\n" << log();
}

std::vector<std::string> scripts() {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(BEHAVIOR_SCRIPT_DIR))
    if (entry.path().extension() == ".nut") paths.push_back(entry.path().string());
  // Directory order is unspecified; sorting keeps the test order stable.
  std::sort(paths.begin(), paths.end());
  return paths;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptCtorTest, testing::ValuesIn(scripts()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // The file stem becomes the test name, so scripts may use only letters,
                           // digits and underscores in theirs, as googletest demands.
                           return std::filesystem::path(info.param).stem().string();
                         });

}  // namespace
