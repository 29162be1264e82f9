/*
 * Tests how make_func_type turns a function node into a FuncType: which parameters land in integer
 * registers, vector registers or on the stack, which hidden ones are added, and what of the
 * signature is recorded. make_func and make_outers build small syntax trees in a pool from a
 * FuncSpec, and the tables compare the resulting lists. In those lists a plain number is an index
 * into the declared parameters, while a PARAM_ constant marks a hidden one. The last test covers
 * func_types_equal.
 */
#include "zell/funcType.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> items(const ParserList<int32_t>& l) {
  std::vector<int> v;
  for (int32_t x : l) v.push_back(x);
  return v;
}

enum Body { SCRIPT, NATIVE };

struct FuncSpec {
  Body body;
  uint8_t needVM;  // the node's byte, meaningful for natives
  bool method;
  // make_func does not read this; a test passes the same number to make_outers, which builds the
  // declarations handed to make_func_type.
  int outers;  // captured variables
  uint32_t returnType;
  std::vector<uint32_t> params;
};

// Builds the node alone, without a FuncType. Script or native is expressed by the type of the node
// under the scope, AstSeq or AstExternCode, and a method by having a class node.
AstFunc* make_func(ZellPool& pool, const FuncSpec& s) {
  auto* f = new_node<AstFunc>(pool, {1, 2, 3});
  auto* scope = new_node<AstScope>(pool, f->pos());
  scope->body = s.body == NATIVE ? static_cast<AstNode*>(new_node<AstExternCode>(pool, f->pos()))
                                 : new_node<AstSeq>(pool, f->pos());
  f->body = scope;
  f->needVM = s.needVM;
  f->returnType = s.returnType;
  if (s.method) f->cls = new_node<AstClass>(pool, {});
  for (uint32_t t : s.params) {
    auto* p = new_node<AstFuncParam>(pool, {});
    p->type = t;
    f->params.append(pool, p);
  }
  return f;
}

ParserList<AstNode*> make_outers(ZellPool& pool, int n) {
  ParserList<AstNode*> l;
  for (int i = 0; i < n; i++) {
    auto* v = new_node<AstVarDecl>(pool, {});
    v->type = RST_FLOAT;
    l.append(pool, v);
  }
  return l;
}

// Takes the vector by value and returns the longer one, so calls nest: repeat(repeat({}, RST_INT,
// 7), RST_VEC4F, 9) is seven ints followed by nine vectors.
std::vector<uint32_t> repeat(std::vector<uint32_t> v, uint32_t t, int n) {
  v.insert(v.end(), size_t(n), t);
  return v;
}

TEST(FuncType, Placement) {
  ZellPool pool;
  // The type word for an instance of one particular class, tested beside the general RST_INSTANCE.
  const uint32_t inst = instance_type_word(new_node<AstClass>(pool, {}));
  const struct {
    const char* what;
    FuncSpec spec;
    // Stack parameters are listed last first: with nine integer-class arguments, 0 to 5 take the
    // six registers and the rest appear as 8, 7, 6.
    std::vector<int> ints, vecs, stack;
    // Counted in eightbytes and rounded up to an even number: one spilled float gives 2, three
    // spilled integers give 4. A spilled int below a spilled vec4f also gives 4: one for the int,
    // one of padding and two for the vector.
    int stackSlots;
    // The expected result, not the input. Scripts get 1 although their spec says 0, even where
    // PARAM_THIS takes the place of PARAM_VM.
    uint8_t needVM;
    // Types refused as parameters, in declaration order. They get no register or stack place: in
    // the last case only parameter 1, the int, is placed.
    std::vector<uint32_t> bad;
  } cases[] = {
      {"native: 7 vec4f then 3 int", {NATIVE, 0, false, 0, RST_FLOAT, repeat(repeat({}, RST_VEC4F, 7), RST_INT, 3)},
       {7, 8, 9}, {0, 1, 2, 3, 4, 5, 6}, {}, 0, 0, {}},
      {"script returning any with one int", {SCRIPT, 0, false, 0, RST_DYNAMIC, {RST_INT}},
       {PARAM_RESULT, PARAM_VM, 0}, {}, {}, 0, 1, {}},
      {"native with the VM", {NATIVE, 1, false, 0, RST_DYNAMIC, {RST_INT, RST_STRING}},
       {PARAM_RESULT, PARAM_VM, 0, 1}, {}, {}, 0, 1, {}},
      {"method: this, not the VM", {SCRIPT, 0, true, 0, RST_VOID, {RST_FLOAT, RST_DYNAMIC, RST_STRING}},
       {PARAM_THIS, 1, 2}, {0}, {}, 0, 1, {}},
      {"closure: seven vec4f in registers", {SCRIPT, 0, false, 1, RST_DYNAMIC, repeat({}, RST_VEC4F, 7)},
       {PARAM_RESULT, PARAM_THIS}, {0, 1, 2, 3, 4, 5, 6}, {}, 0, 1, {}},
      {"dynamic as one integer eightbyte", {NATIVE, 0, false, 0, RST_VOID, {RST_DYNAMIC, RST_DYNAMIC, RST_INT}},
       {0, 1, 2}, {}, {}, 0, 0, {}},
      {"nine floats: the ninth on the stack", {NATIVE, 0, false, 0, RST_VOID, repeat({}, RST_FLOAT, 9)},
       {}, {0, 1, 2, 3, 4, 5, 6, 7}, {8}, 2, 0, {}},
      {"integer-class types", {NATIVE, 0, false, 0, RST_VOID,
        {RST_BOOL, RST_ENTITYID, RST_ARRAY, RST_TABLE, RST_CLOSURE, RST_FUNCTION, RST_INSTANCE, RST_CLASS, inst}},
       {0, 1, 2, 3, 4, 5}, {}, {8, 7, 6}, 4, 0, {}},
      {"seven ints then nine vec4f: the vec4f 16-aligned", {NATIVE, 0, false, 0, RST_VOID,
        repeat(repeat({}, RST_INT, 7), RST_VEC4F, 9)},
       {0, 1, 2, 3, 4, 5}, {7, 8, 9, 10, 11, 12, 13, 14}, {15, 6}, 4, 0, {}},
      {"hidden ones take registers first", {SCRIPT, 0, true, 0, RST_DYNAMIC, repeat({}, RST_INT, 5)},
       {PARAM_RESULT, PARAM_THIS, 0, 1, 2, 3}, {}, {4}, 2, 1, {}},
      {"types no argument carries", {SCRIPT, 0, false, 0, RST_VOID,
        {RST_VOID, RST_INT, RST_TIMER, RST_NULL, RST_OUTER, RST_UNKNOWN}},
       {PARAM_VM, 1}, {}, {}, 0, 1, {RST_VOID, RST_TIMER, RST_NULL, RST_OUTER, RST_UNKNOWN}},
  };
  for (const auto& c : cases) {
    AstFunc* f = make_func(pool, c.spec);
    // A fresh list for each case, since make_func_type reports refused types through it.
    DynArray<uint32_t> bad;
    FuncType* ft = make_func_type(pool, f, nullptr, make_outers(pool, c.spec.outers), &bad);
    EXPECT_EQ(items(ft->intRegParams), c.ints) << c.what;
    EXPECT_EQ(items(ft->vecRegParams), c.vecs) << c.what;
    EXPECT_EQ(items(ft->stackParams), c.stack) << c.what;
    EXPECT_EQ(ft->stackSlots, c.stackSlots) << c.what;
    EXPECT_EQ(ft->needVM, c.needVM) << c.what;
    // Hidden parameters are not counted but refused ones are, so the last case expects 6.
    EXPECT_EQ(ft->paramCount, int(c.spec.params.size())) << c.what;
    EXPECT_EQ(std::vector<uint32_t>(bad.begin(), bad.end()), c.bad) << c.what;
    EXPECT_EQ(ft->outers.count(), c.spec.outers) << c.what;
  }
}

// The array and the count follow the declared parameters and compete for the same six integer
// registers. With four ints, the VM, the ints and the array fill them and the count spills, making
// 2 slots after rounding. With six ints, the last int, the array and the count all spill, making
// 4.
TEST(FuncType, VarargsNativesTakeArrayAndCountLast) {
  ZellPool pool;
  const struct {
    const char* what;
    std::vector<uint32_t> params;
    std::vector<int> ints, stack;
    int stackSlots;
  } cases[] = {
      {"no declared parameters", {}, {PARAM_VM, PARAM_VARARGS, PARAM_VARCOUNT}, {}, 0},
      {"the count spills", repeat({}, RST_INT, 4), {PARAM_VM, 0, 1, 2, 3, PARAM_VARARGS}, {PARAM_VARCOUNT}, 2},
      {"both spill after a stack parameter", repeat({}, RST_INT, 6), {PARAM_VM, 0, 1, 2, 3, 4},
       {PARAM_VARCOUNT, PARAM_VARARGS, 5}, 4},
  };
  for (const auto& c : cases) {
    AstFunc* f = make_func(pool, {NATIVE, 1, false, 0, RST_VOID, c.params});
    f->varargs = 1;
    DynArray<uint32_t> bad;
    FuncType* ft = make_func_type(pool, f, nullptr, {}, &bad);
    EXPECT_EQ(items(ft->intRegParams), c.ints) << c.what;
    EXPECT_EQ(items(ft->stackParams), c.stack) << c.what;
    EXPECT_EQ(ft->stackSlots, c.stackSlots) << c.what;
    EXPECT_EQ(ft->paramCount, int(c.params.size())) << c.what;
  }
}

TEST(FuncType, RecordsTheSignature) {
  ZellPool pool;
  AstFunc* f = make_func(pool, {SCRIPT, 0, false, 2, RST_UNKNOWN, {RST_INT, RST_FLOAT}});
  auto* def = new_node<AstIntAtom>(pool, {});
  f->params.at(1)->defaultValue = def;
  f->varargs = 1;
  // An int is enough because the test compares only the address.
  int clsInfo = 0;  // stands for the class's record
  DynArray<uint32_t> bad;
  FuncType* ft = make_func_type(pool, f, reinterpret_cast<ClassInfo*>(&clsInfo), make_outers(pool, 2), &bad);
  EXPECT_EQ(f->returnType, RST_VOID) << "an unknown return type becomes void in the node";
  EXPECT_EQ(ft->returnType, RST_VOID);
  EXPECT_EQ(ft->varargs, 1);
  EXPECT_EQ(ft->cls, reinterpret_cast<ClassInfo*>(&clsInfo));
  ASSERT_EQ(ft->params.count(), 2);
  EXPECT_EQ(ft->params.at(0).type, RST_INT);
  EXPECT_EQ(ft->params.at(0).defaultValue, nullptr);
  EXPECT_EQ(ft->params.at(1).defaultValue, def);
  // The FuncType keeps the type words of the captured variables, and make_outers declares each of
  // them as a float.
  for (uint32_t t : ft->outers) EXPECT_EQ(t, RST_FLOAT);
}

TEST(FuncType, Equality) {
  ZellPool pool;
  DynArray<uint32_t> bad;
  // The outers come from the second argument; the number inside the spec has no effect here.
  auto type_of = [&](const FuncSpec& s, int outers) {
    return make_func_type(pool, make_func(pool, s), nullptr, make_outers(pool, outers), &bad);
  };
  FuncType* a = type_of({SCRIPT, 0, false, 0, RST_INT, {RST_INT, RST_FLOAT}}, 0);
  FuncType* withOuters = type_of({SCRIPT, 0, false, 2, RST_INT, {RST_INT, RST_FLOAT}}, 2);
  FuncType* otherParam = type_of({SCRIPT, 0, false, 0, RST_INT, {RST_INT, RST_INT}}, 0);
  FuncType* otherReturn = type_of({SCRIPT, 0, false, 0, RST_FLOAT, {RST_INT, RST_FLOAT}}, 0);
  FuncType* fewer = type_of({SCRIPT, 0, false, 0, RST_INT, {RST_INT}}, 0);
  // Same signature as a, but a native with needVM 0 keeps 0 while a script gets 1.
  FuncType* native = type_of({NATIVE, 0, false, 0, RST_INT, {RST_INT, RST_FLOAT}}, 0);
  EXPECT_TRUE(func_types_equal(a, a));
  EXPECT_TRUE(func_types_equal(a, withOuters)) << "outers and placement are not compared";
  EXPECT_FALSE(func_types_equal(a, otherParam));
  EXPECT_FALSE(func_types_equal(a, otherReturn));
  EXPECT_FALSE(func_types_equal(a, fewer));
  EXPECT_FALSE(func_types_equal(a, native)) << "needVM differs";
  // This pair compared equal above, so the varargs flag alone must now tell them apart.
  a->varargs = 1;
  EXPECT_FALSE(func_types_equal(a, withOuters));
}

}  // namespace
