// Components bind a script object and the hooks it defines, and a spell's
// "isTheSame" hook decides whether two spells are one.
#include "gen/gameobjWorldState.h"
#include "worldScriptFixture.h"

namespace {

// Runs the shared script classes and tables before each test. SpellScript defines all five spell
// hooks, Adding and Broken define one each, and the missile table holds an integer under a hook
// name so that a slot can be seen to take a non-function.
class ComponentHooksTest : public WorldScriptTest {
 protected:
  void SetUp() override {
    WorldScriptTest::SetUp();
    ASSERT_TRUE(run(R"(
      class SpellScript {
        answer = true;
        function onPressed() {} function onReleased() {} function onUpdate() {} function onIdle() {}
        function isTheSame(other) { return answer; }
      }
      class Adding { function onAdding(x) {} }
      class Broken { function isTheSame(other) { return other.missing; } }
      weapon <- { shoot = function() {}, other = 1 };
      missile <- { onHitObject = 5, onTrigger = function() {} };
    )"));
  }
  // Evaluates an expression by assigning it to the global made and reading that back. Each call
  // overwrites the global, so an earlier result lives on through the references still held to it.
  sqbind::SqObject make(const char* expr) {
    std::string src = std::string("made <- ") + expr + ";";
    EXPECT_TRUE(run(src));
    return global("made");
  }
  static bool null(const SQObject& v) { return sq_isnull(v); }
  // True when the instance slot and all five hook slots are null.
  static bool all_null(const SpellFields& s) {
    return null(s.inst) && null(s.onPressed) && null(s.onReleased) && null(s.onUpdate) && null(s.onIdle) &&
           null(s.sameFunc);
  }
};

TEST_F(ComponentHooksTest, SpellBindsEveryHookAndNullClearsThem) {
  Spell s;
  sqbind::SqObject inst = make("SpellScript()");
  s.setInst(inst, vm);
  EXPECT_TRUE(sq_isinstance(s.inst));
  for (const SQObject* hook : {&s.onPressed, &s.onReleased, &s.onUpdate, &s.onIdle, &s.sameFunc})
    EXPECT_TRUE(sq_isclosure(*hook));
  // A default SqObject is null, and binding it empties the slots without raising an error.
  sqbind::SqObject none;
  s.setInst(none, vm);
  EXPECT_TRUE(all_null(s));
}

TEST_F(ComponentHooksTest, TablesOnlyWhereTheComponentTakesThem) {
  Weapon w;
  sqbind::SqObject table = global("weapon");
  w.setInst(table, vm);
  // A weapon accepts a table as well as an instance; the table's extra member other is no
  // obstacle.
  EXPECT_TRUE(sq_istable(w.inst));
  EXPECT_TRUE(sq_isclosure(w.shoot));
  Missile m;
  sqbind::SqObject mt = global("missile");
  m.setInst(mt, vm);
  EXPECT_TRUE(sq_isinteger(m.onHitObject)) << "any value is a hook";
  EXPECT_TRUE(sq_isclosure(m.onTrigger));
  EXPECT_TRUE(null(m.onHitSurface) && null(m.getHomingDir));

  Spell s;
  sqbind::SqObject inst = make("SpellScript()");
  s.setInst(inst, vm);
  const struct {
    const char* value;
    const char* message;
  } cases[] = {{"{}", "expected an instance"}, {"3", "expected an instance"}, {"SpellScript", "expected an instance"}};
  // A table, an integer and the class itself are each refused, since a spell needs an instance of
  // a class.
  for (const auto& c : cases) {
    sqbind::SqObject bad = make(c.value);
    try {
      s.setInst(bad, vm);
      ADD_FAILURE() << c.value;
    } catch (const sqbind::SquirrelError& e) {
      EXPECT_STREQ(e.msg, c.message);
    }
    EXPECT_TRUE(all_null(s)) << "the old slots are released first";
  }
  // The weapon was bound to a table above; a plain number is refused with a message naming both
  // accepted kinds.
  sqbind::SqObject number = make("3");
  try {
    w.setInst(number, vm);
    ADD_FAILURE();
  } catch (const sqbind::SquirrelError& e) {
    EXPECT_STREQ(e.msg, "expected an instance or table");
  }
}

TEST_F(ComponentHooksTest, AMissingHookStaysNull) {
  EventListener l;
  sqbind::SqObject inst = make("Adding()");
  l.setInst(inst, vm);
  EXPECT_TRUE(sq_isclosure(l.onAdding));
  EXPECT_TRUE(null(l.onDeath) && null(l.onCustom) && null(l.onRemoving) && null(l.onSlowUpdate) &&
              null(l.onFastUpdate));
  // Comparing the raw instance pointers shows that getInst returns the very object bound, not a
  // copy.
  EXPECT_EQ(l.getInst(vm).obj._unVal.pInstance, inst.obj._unVal.pInstance);
}

TEST_F(ComponentHooksTest, GetFuncReadsTheObjectOnTheStackTop) {
  EventListener l;
  sqbind::SqObject inst = make("Adding()");
  SQInteger top = sq_gettop(vm);
  sqbind::push(vm, inst);
  SQObject found;
  sq_resetobject(&found);
  l.getFunc(vm, found, "onAdding");
  EXPECT_TRUE(sq_isclosure(found));
  // A name that is not found must leave the output as it was; 42 acts as a marker.
  SQObject untouched;
  untouched._type = OT_INTEGER;
  untouched._unVal.nInteger = 42;
  l.getFunc(vm, untouched, "onDeath");
  EXPECT_EQ(untouched._unVal.nInteger, 42);
  // Only the pushed instance remains: both lookups, found or not, leave the stack balanced.
  EXPECT_EQ(sq_gettop(vm), top + 1);
  sq_settop(vm, top);
  sq_release(vm, &found);
}

TEST_F(ComponentHooksTest, MissileEffectTakesAnyValue) {
  MissileEffect fx;
  sqbind::SqObject v = make("\"glow\"");
  fx.setFunc(v, vm);
  EXPECT_STREQ(fx.getFunc(vm).toString(), "glow");
  sqbind::SqObject none;
  fx.setFunc(none, vm);
  EXPECT_TRUE(fx.getFunc(vm).isNull());
}

TEST_F(ComponentHooksTest, IsTheSameAsksTheHook) {
  Spell a, b;
  sqbind::SqObject ia = make("SpellScript()"), ib = make("SpellScript()");
  a.setInst(ia, vm);
  b.setInst(ib, vm);
  EXPECT_TRUE(a.isTheSame(b));
  // answer is changed on ia alone, so a and b now give different replies to the same question.
  ia.setExisting("answer", false);
  EXPECT_FALSE(a.isTheSame(b));
  EXPECT_TRUE(b.isTheSame(a)) << "the hook of the spell asked runs";
  b.title = String("other");
  ia.setExisting("answer", true);
  EXPECT_FALSE(a.isTheSame(b)) << "texts differ: the hook is not asked";
  EXPECT_EQ(error_bar(), "");

  Spell broken;
  sqbind::SqObject ic = make("Broken()");
  broken.setInst(ic, vm);
  // The stack height is taken before the failing call to show that the error path restores it.
  SQInteger top = sq_gettop(vm);
  EXPECT_TRUE(broken.isTheSame(a)) << "a failing hook counts as a match";
  EXPECT_EQ(error_bar(), "ERROR in spell script");
  EXPECT_EQ(sq_gettop(vm), top);
}

}  // namespace
