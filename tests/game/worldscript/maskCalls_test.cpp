// Mask methods called with script values: the callbacks of placement and the
// messages of the failures they raise to the binding.
#include "maskFixture.h"
#include "physfsScratch.h"

namespace {

// Calls the mask methods directly from C++ with values made by the VM, so a failure arrives as a
// SquirrelError carrying its message instead of as a script error.
class MaskCalls : public PhysfsScratch {
 protected:
  SQVM* vm = nullptr;
  void SetUp() override {
    PhysfsScratch::SetUp();
    vm = sqbind::create_vm(1024);
  }
  void TearDown() override {
    sqbind::close_vm(vm);
    PhysfsScratch::TearDown();
  }
  // Wraps the expression in a return statement, so it takes expressions such as function literals
  // but not statements.
  sqbind::SqObject eval(const char* expr) {
    std::string src = std::string("return (") + expr + ");";
    EXPECT_TRUE(sqbind::compile_buffer(vm, src.data(), int(src.size()), "eval"));
    sq_pushroottable(vm);
    EXPECT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQTrue)));
    // The call leaves its result above the closure; the object is made from it before both are
    // popped.
    sqbind::SqObject r(vm, -1);
    sq_pop(vm, 2);
    return r;
  }
  template <class F>
  std::string message(F&& f) {
    // A throw can leave values on the VM stack, so the height is recorded here and restored in the
    // handler, letting one test provoke several failures in a row.
    SQInteger top = sq_gettop(vm);
    try {
      f();
    } catch (const sqbind::SquirrelError& e) {
      sq_settop(vm, top);
      return e.msg;
    }
    return "no error";
  }
};

TEST_F(MaskCalls, PlacementArguments) {
  MaskPtr m = full_mask();
  sqbind::SqObject fn = eval("function(x, z) {}");
  EXPECT_EQ(message([&] { m->placePoints(0x7fffffff, fn, vm); }), "not enough memory in placePoints()");
  // A value that is no function and a function that throws are reported with the same text.
  EXPECT_EQ(message([&] { m->placePoints(2, eval("3"), vm); }), "SqFunc<> call failed");
  EXPECT_EQ(message([&] { m->placePoints(2, eval("function(x, z) { throw 1 }"), vm); }), "SqFunc<> call failed");
  EXPECT_EQ(message([&] { m->placeCircles(eval("[1, 2, null]"), fn, vm); }), "sq_get*() failed (type error)");
  EXPECT_EQ(message([&] { m->placeCircles(eval("{}"), fn, vm); }), "sq_get*() failed (type error)");
  // Nothing is drawn for a radius that cannot be read.
  EXPECT_EQ(draws_taken([&] { message([&] { m->placeCircles(eval("[1, \"x\"]"), fn, vm); }); }), 0);
  // Integer and float radii may be mixed in one array.
  EXPECT_EQ(message([&] { m->placeCircles(eval("[1.5, 2]"), fn, vm); }), "no error");
}

// fn(x, z) once per point, in point order, with the root table as `this`.
TEST_F(MaskCalls, CallbacksComeInPointOrder) {
  MaskPtr m = blob_mask(60, 4, 50);
  // The length 10 is that of the source text and must change with it.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(vm, "seen <- []", 10, "init", SQTrue)));
  sq_pushroottable(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
  sq_poptop(vm);
  // Each point is recorded as its cell index, the form in which the native placement methods
  // return points.
  sqbind::SqObject fn = eval("function(x, z) { this.seen.append(z * 512 + x) }");
  // 49 and 50 sit on either side of the switch from placePointsFew to placePointsMany.
  for (int n : {1, 7, 49, 50, 80}) {
    SCOPED_TRACE(n);
    eval("seen.clear()");
    game_rnd_seed = 555;
    m->placePoints(n, fn, vm);
    DynArray<int> places, expected;
    m->collectPlaces(places, "");
    // Resetting the seed makes the native run take the same draws as the script call, so both
    // point lists must agree in order as well as content.
    game_rnd_seed = 555;
    if (n < 50) m->placePointsFew(places, n, expected);
    else m->placePointsMany(places, n, expected);
    sqbind::SqObject seen = eval("seen");
    ASSERT_EQ(seen.size(), n);
    for (int i = 0; i < n; i++) EXPECT_EQ(seen.getSlot<int>(i), expected[i]) << i;
  }
  eval("seen.clear()");
  m->placeCircles(eval("[3, 9.5, 4]"), fn, vm);
  EXPECT_EQ(eval("seen").size(), 3);
}

// The calls of fn already made stand when a later one fails.
TEST_F(MaskCalls, CallbacksBeforeAFailureStand) {
  MaskPtr m = full_mask();
  // Builds the root table slot through the stack API: sq_newslot takes the key and the array, and
  // the last pop removes the root table.
  sq_pushroottable(vm);
  sq_pushstring(vm, "seen", -1);
  sq_newarray(vm, 0);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
  // The append comes before the check, so the third call is recorded and then throws.
  sqbind::SqObject fn = eval("function(x, z) { seen.append(x); if (seen.len() == 3) throw \"stop\" }");
  EXPECT_EQ(message([&] { m->placePoints(60, fn, vm); }), "SqFunc<> call failed");
  // Of 60 requested points three were reported: the failure stops the remaining calls but does not
  // undo the earlier ones.
  EXPECT_EQ(eval("seen.len()").obj._unVal.nInteger, 3);
}

}  // namespace
