/*
 * Checks the symbol context directly, without any script text: how host declarations are built
 * into module 0, which source lines they get, and how names and name clashes are handled. Each
 * test creates a fresh context with a Messages sink, registers what it needs and reads the
 * resulting nodes, often through ast_dump. The last test goes further and calls a library native
 * through its stored code pointer, following the reference counts by hand.
 */
#include "zell/symbols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/astDump.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellVM.h"

namespace {

using ::testing::ExitedWithCode;

// The callback holds the address of this object, so a Messages has to outlive the context it
// serves and must not be moved; the tests declare it first, which also destroys it last.
struct Messages {
  std::vector<std::string> lines;
  ZellMessageFn fn() {
    return [this](int level, const char* text) { lines.push_back(std::to_string(level) + "|" + text); };
  }
};

std::string slice_name(NameSlice n) { return std::string(n.chars, size_t(n.length)); }

TEST(ZellSymbols, NewContextHasExternAndTheArrayClassOnLineOne) {
  Messages m;
  ZellSymbols s(m.fn());
  ASSERT_EQ(s.modules.count(), 1);
  ZellModule& ext = s.module(0);
  EXPECT_EQ(slice_name(ext.path), "EXTERN");
  EXPECT_TRUE(s.loadModule(0));
  ASSERT_EQ(ext.body->items.count(), 1);
  EXPECT_EQ(ext.body->items.at(0), s.arrayClass);
  EXPECT_EQ(s.arrayClass->line, 1);
  EXPECT_EQ(s.arrayClass->file, 0);
  EXPECT_EQ(s.arrayClass->native, 1);
  EXPECT_EQ(ast_dump(s.arrayClass),
            "(class array"
            " (func len : 16 native) (func clear : 0 native) (func resize num:16 : 0 native) (func append value:65532 : 0 native)"
            " (func extend arr:1024 : 0 native) (func find value:65532 : 16 native) (func remove index:16 : 65532 native))");
  for (AstFunc* f : s.arrayClass->methods) {
    EXPECT_EQ(f->cls, s.arrayClass);
    EXPECT_EQ(f->needVM, 0);
    ASSERT_EQ(f->body->ast, AST_EXTERN_CODE);
    EXPECT_NE(static_cast<AstExternCode*>(f->body)->code, nullptr);
  }
  EXPECT_TRUE(m.lines.empty());
}

TEST(ZellSymbols, RegisteredDeclarationsTakeLinesInOrder) {
  Messages m;
  ZellSymbols s(m.fn());
  // The address serves both as the code of "f" and as the storage of "g"; nothing here calls it.
  static int var;
  AstNode* decls[] = {
      s.addIntConst("I", -7),
      s.addFloatConst("F", 1.5f),
      s.addBoolConst("B", true),
      s.addStringConst("S", "a\0b", 3),
      s.addFunction("f", RST_FLOAT, reinterpret_cast<void*>(&var), true, true),
      s.addClass("C", nullptr, nullptr, "array"),
      s.addGlobal("g", RST_INT, &var),
  };
  ZellModule& ext = s.module(0);
  ASSERT_EQ(ext.body->items.count(), 8);
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(ext.body->items.at(i + 1), decls[i]);
    EXPECT_EQ(decls[i]->line, i + 2) << i;
    EXPECT_EQ(decls[i]->column, 1);
  }
  // The blank entry skips the string constant: its text contains a zero byte, so it is compared by
  // length below.
  const char* dumps[] = {"(const I -7)", "(const F 1.500000)", "(const B true)", "",
                         "(func f ... : 64 native)", "(class C : array)", "(local g 16)"};
  for (int i = 0; i < 7; i++)
    if (dumps[i][0]) {
      EXPECT_EQ(ast_dump(decls[i]), dumps[i]);
    }
  auto* s3 = static_cast<AstStrAtom*>(static_cast<AstConst*>(decls[3])->value);
  EXPECT_EQ(s3->text.length, 3);
  EXPECT_EQ(std::string(s3->text.chars, 3), std::string("a\0b", 3));
  auto* f = static_cast<AstFunc*>(decls[4]);
  EXPECT_EQ(f->needVM, 1);
  EXPECT_EQ(f->varargs, 1);
  auto* g = static_cast<AstVarDecl*>(decls[6]);
  EXPECT_EQ(g->local, 1);
  EXPECT_EQ(g->address, &var);
  EXPECT_EQ(s.declPos.line, 9);
}

TEST(ZellSymbols, FieldsMethodsAndParamsDoNotMoveTheLine) {
  Messages m;
  ZellSymbols s(m.fn());
  AstClass* c = s.addClass("V", nullptr, nullptr);
  AstField* x = s.addField(c, "x", RST_FLOAT, 4, 7);
  AstFunc* len = s.addMethod(c, "len", RST_FLOAT, nullptr, false);
  AstFuncParam* p = s.addParam(len, "scale", RST_FLOAT, nullptr);
  EXPECT_EQ(c->line, 2);
  EXPECT_EQ(x->line, 3);
  EXPECT_EQ(len->line, 3);
  EXPECT_EQ(p->line, 3);
  EXPECT_EQ(s.declPos.line, 3);
  EXPECT_EQ(x->offset, 4);
  EXPECT_EQ(x->flags, 7);
  EXPECT_EQ(x->cls, c);
  EXPECT_EQ(ast_dump(c), "(class V (persistent x 64 -) (func len scale:64 : 64 native))");
  int hook;
  s.setNewInst(c, &hook);
  s.setFreeInst(c, &hook);
  EXPECT_EQ(c->newInst, &hook);
  EXPECT_EQ(c->freeInst, &hook);
  // Only the array class and "V" are module items; members belong to their class.
  EXPECT_EQ(s.module(0).body->items.count(), 2);
}

TEST(ZellSymbols, EmptyNamesAreNullSlices) {
  Messages m;
  ZellSymbols s(m.fn());
  NameSlice n = s.copyString("");
  EXPECT_EQ(n.chars, nullptr);
  EXPECT_EQ(n.length, 0);
  AstClass* c = s.addClass("K", nullptr, nullptr, nullptr);
  EXPECT_EQ(c->baseName.chars, nullptr);
  // The cut copy has to be zero-terminated, or the comparison would read past the slice.
  NameSlice cut = s.copyString("abcdef", 3);
  EXPECT_STREQ(cut.chars, "abc");
}

TEST(ZellSymbols, ClassTypeByNameIsATaggedNameRef) {
  Messages m;
  ZellSymbols s(m.fn());
  uint32_t t = s.classTypeByName("Later");
  ASSERT_EQ(RST_PTYPE(t), RSTP_INSTANCE);
  auto* ref = rst_pointer<AstNameRef>(t);
  EXPECT_EQ(ref->ast, AST_NAMEREF);
  EXPECT_EQ(slice_name(ref->name), "Later");
  // Each call makes its own node and the word carries its pointer, so type words can't be compared
  // to tell whether two names match.
  EXPECT_NE(s.classTypeByName("Later"), t);
}

TEST(ZellSymbols, GlobalNameTwiceReportsBothDeclarations) {
  Messages m;
  ZellSymbols s(m.fn());
  AstConst* a = s.addIntConst("X", 1);
  AstConst* b = s.addIntConst("X", 2);
  NameSlice x = s.copyString("X");
  s.addGlobalName(a, x);
  s.addGlobalName(a, x);
  EXPECT_TRUE(m.lines.empty());
  s.addGlobalName(b, x);
  ASSERT_EQ(m.lines.size(), 2u);
  EXPECT_EQ(m.lines[0], "2|(3,1): ERROR: global X is already declared");
  EXPECT_EQ(m.lines[1], "2|(2,1): ERROR: see previous declaration of X");
  EXPECT_EQ(s.errorCount, 2);
  EXPECT_EQ(s.globals.find(x).value(), a);
  EXPECT_TRUE(s.module(0).failed);
}

TEST(ZellSymbolsDeathTest, NullDeclarationsAreFatal) {
  Messages m;
  ZellSymbols s(m.fn());
  EXPECT_EXIT(s.addGlobalName(nullptr, s.copyString("n")), ExitedWithCode(100), "failed ASSERT\\(decl\\)");
}

}  // namespace

namespace {

// The library arrives only with addStdLib, in its order, after the class "array".
TEST(ZellSymbols, TheLibraryComesWithAddStdLibInItsOrder) {
  Messages m;
  ZellSymbols s(m.fn());
  ZellModule& ext = s.module(0);
  ASSERT_EQ(ext.body->items.count(), 1);
  s.addStdLib();
  std::string all;
  for (int i = 1; i < ext.body->items.count(); i++) all += ast_dump(ext.body->items.at(i)) + "\n";
  EXPECT_EQ(all,
            "(const PI 3.141593)\n(const TWOPI 6.283185)\n(const HALFPI 1.570796)\n"
            "(func sqrt x:64 : 64 native)\n(func pow x:64 y:64 : 64 native)\n(func sin x:64 : 64 native)\n"
            "(func cos x:64 : 64 native)\n(func maxf p1:64 p2:64 : 64 native)\n(func getx p1:256 : 64 native)\n"
            "(func gety p1:256 : 64 native)\n(func getz p1:256 : 64 native)\n(func getw p1:256 : 64 native)\n"
            "(func quat_x p1:64 : 256 native)\n(func quat_y p1:64 : 256 native)\n(func quat_z p1:64 : 256 native)\n"
            "(func quat_mul p1:256 p2:256 : 256 native)\n(func x4f s:64 : 256 native)\n(func y4f s:64 : 256 native)\n"
            "(func z4f s:64 : 256 native)\n(func w4f s:64 : 256 native)\n(func len3Sq v:256 : 256 native)\n"
            "(func dot3 a:256 b:256 : 256 native)\n(func norm3 v:256 : 256 native)\n"
            "(func make_dir_xy p1:64 : 256 native)\n(func make_dir_xz p1:64 : 256 native)\n"
            "(func vector_on_sphere p1:64 p2:64 : 256 native)\n(func vector_in_sphere p1:64 p2:64 p3:64 : 256 native)\n"
            "(func lerpf p1:64 p2:64 p3:64 : 64 native)\n(func lerp4f p1:256 p2:256 p3:64 : 256 native)\n"
            "(func debug ... : 0 native)\n(func GET p1:2048 p2:65532 p3:65532 : 65532 native)\n"
            "(func get_ref_count o:65532 : 16 native)\n");
  // ast_dump rounds to six decimals, so the floats are compared by bit pattern to catch an error
  // in the last digits.
  const uint32_t bits[] = {0x40490FDB, 0x40C90FDB, 0x3FC90FDB};
  for (int i = 0; i < 3; i++) {
    auto* c = static_cast<AstConst*>(ext.body->items.at(i + 1));
    float f = static_cast<AstFloatAtom*>(c->value)->value;
    uint32_t u;
    memcpy(&u, &f, 4);
    EXPECT_EQ(u, bits[i]) << i;
  }
  EXPECT_TRUE(m.lines.empty());
}

// GET of a null table gives its default; it releases what it does not return.
TEST(ZellSymbols, LibraryGetOfANullTableGivesTheDefault) {
  Messages m;
  ZellSymbols s(m.fn());
  s.addStdLib();
  ZellModule& ext = s.module(0);
  // GET is second to last in the library order, just before get_ref_count.
  auto* get = static_cast<AstFunc*>(ext.body->items.at(ext.body->items.count() - 2));
  ASSERT_EQ(slice_name(get->name), "GET");
  using GetFn = void (*)(ZellRawValue*, ZellTable*, ZellRawValue, ZellRawValue);
  // The result comes back through the first argument; the cast has to match the native's real
  // signature, since the compiler can't check it.
  auto fn = reinterpret_cast<GetFn>(static_cast<AstExternCode*>(get->body)->code);
  ZellVM* vm = ZellVM::create(nullptr);
  ZellString* key = vm->newString("k", 1);
  ZellString* fallback = vm->newString("default", -1);
  // Each string starts with one reference and gets a second for the call. The native drops the
  // key's, giving 1, and passes the default's on in out, leaving 2. Releasing out and then the
  // test's own references brings both to zero, which empties the string table.
  key->addRef();
  fallback->addRef();  // both handed to the native
  ZellRawValue out{};
  fn(&out, nullptr, {ZT_STRING, pack_ptr32(key)}, {ZT_STRING, pack_ptr32(fallback)});
  EXPECT_EQ(out.tag, uint32_t(ZT_STRING));
  EXPECT_EQ(out.payload, pack_ptr32(fallback));
  EXPECT_EQ(key->refCount, 1) << "the key's reference dropped";
  EXPECT_EQ(fallback->refCount, 2) << "the default's reference handed over as the result";
  ZellDynamic::releaseRaw(out.tag, out.payload);
  key->delRef();
  fallback->delRef();
  EXPECT_TRUE(vm->strings.empty());
  vm->destroy();
}

}  // namespace
