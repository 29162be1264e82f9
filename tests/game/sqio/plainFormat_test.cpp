/*
 * Checks the plain value format in both directions. Script expressions become values through eval,
 * savePlain turns them into bytes, and loadPlain reads those or handwritten bytes back. Good input
 * is judged by its bytes or by script asserts; bad input by the exception's message and stream
 * position, so moving a check in the reader can break a test even when the message stays the same.
 */
#include "sqioFixture.h"

namespace {

struct PlainFixture {
  const char* expr;
  Bytes bytes;
};

TEST_F(SqioTest, PlainValuesHaveTheirExactBytes) {
  // A tag byte comes first, then numbers, lengths and counts as four little-endian bytes. So [1,
  // "x"] is 05, count 2, then 03 with 1, then 02 with length 1 and 0x78. Tables here have at most
  // one slot, which keeps the expected bytes independent of iteration order.
  const PlainFixture cases[] = {
      {"null", {0x00}},
      {"true", {0x01, 0x01}},
      {"false", {0x01, 0x00}},
      {"5", {0x03, 0x05, 0x00, 0x00, 0x00}},
      {"-2", {0x03, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"1.5", {0x04, 0x00, 0x00, 0xC0, 0x3F}},
      {"\"ab\"", {0x02, 0x02, 0x00, 0x00, 0x00, 0x61, 0x62}},
      {"\"\"", {0x02, 0x00, 0x00, 0x00, 0x00}},
      {"{}", {0x06, 0x00, 0x00, 0x00, 0x00}},
      {"[]", {0x05, 0x00, 0x00, 0x00, 0x00}},
      {"[1, \"x\"]", {0x05, 0x02, 0, 0, 0, 0x03, 0x01, 0, 0, 0, 0x02, 0x01, 0, 0, 0, 0x78}},
      {"{a = [true]}", {0x06, 0x01, 0, 0, 0, 0x02, 0x01, 0, 0, 0, 0x61, 0x05, 0x01, 0, 0, 0, 0x01, 0x01}},
  };
  for (const PlainFixture& c : cases) {
    Bytes saved = savePlain(eval(c.expr));
    EXPECT_EQ(saved, c.bytes) << c.expr;
    // Loading and saving again gives the same bytes: every tag round-trips.
    EXPECT_EQ(savePlain(loadPlain(c.bytes)), c.bytes) << c.expr;
  }
}

TEST_F(SqioTest, PlainTablesRoundTripWithCountAndNestedValues) {
  sqbind::SqObject t = eval("{a = 1, b = \"two\", c = [3.0, null, {d = false}], [7] = 8}");
  Bytes saved = savePlain(t);
  sqbind::SqObject loaded = loadPlain(saved);
  EXPECT_EQ(loaded.size(), 4);
  EXPECT_EQ(loaded.getSlot<int>("a"), 1);
  // Only the sizes are compared, because the reloaded table may iterate, and so save, its slots in
  // another order.
  EXPECT_EQ(savePlain(loaded).size(), saved.size());
  // The same content in the loaded table, whatever its iteration order.
  sq_pushroottable(vm);
  sq_pushstring(vm, "L", -1);
  sq_pushobject(vm, loaded.obj);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
  EXPECT_TRUE(runQuiet("assert(L.c[2].d == false && L.c[0] == 3.0 && L.c[1] == null && L[7] == 8 && L.b == \"two\")"));
}

TEST_F(SqioTest, PlainWriterRefusesUnsupportedTypesAndCycles) {
  runQuiet("function f() {} class C {} cyc <- {}; cyc.me <- cyc; deep <- [[[]]];");
  // The type is printed in hex: 8000100 is a script closure, 8004000 a class.
  expectThrow<OutputStream::Exception>([&] { savePlain(eval("f")); },
                                       "unsupported Squirrel data type 8000100", -1);
  expectThrow<OutputStream::Exception>([&] { savePlain(eval("{k = C}")); },
                                       "unsupported Squirrel data type 8004000", -1);
  // Nothing but the depth limit ends the walk round a cycle.
  expectThrow<OutputStream::Exception>(
      [&] { savePlain(eval("cyc")); }, "script data nested deeper than 200 levels (a cyclic structure?)", -1);
}

// Nesting at the limit is written and read back; one level more is refused both ways.
TEST_F(SqioTest, PlainNestingLimitIsTheSameForWriterAndReader) {
  // The loop runs 201 times, so the outermost array is level 0 and the innermost level 200.
  sqbind::SqObject atLimit = eval("(function() { local a = 1; for (local i = 0; i <= 200; i++) a = [a]; return a; })()");
  Bytes saved = savePlain(atLimit);
  EXPECT_EQ(savePlain(loadPlain(saved)), saved);
  Bytes deeper;
  for (int i = 0; i <= 201; i++) deeper.insert(deeper.end(), {0x05, 0x01, 0, 0, 0});
  deeper.push_back(0x00);
  // The reader gets through 201 headers of 5 bytes and the tag of the 202nd array, then throws
  // before its count: position 1006.
  expectThrow<InputStream::Exception>([&] { loadPlain(deeper); }, "script data nested deeper than 200 levels",
                                      201 * 5 + 1);
}

TEST_F(SqioTest, DamagedPlainInputGivesAClearErrorWithItsPosition) {
  // Counts are checked against the bytes left before any element is read. A table slot takes at
  // least two bytes, a tag for key and value, so 2 slots cannot fit in 3 bytes.
  const BadInput cases[] = {
      {"unknown tag", {0x07}, "unknown Squirrel data type in loadData: 7", 1},
      {"unknown tag in a table", {0x06, 0x01, 0, 0, 0, 0x03, 1, 0, 0, 0, 0x0A}, "unknown Squirrel data type in loadData: A", 11},
      {"huge array count", {0x05, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, "array count 2147483647 exceeds the 1 bytes left", 5},
      {"table count over half the bytes", {0x06, 0x02, 0, 0, 0, 0, 0, 0}, "table count 2 exceeds the 3 bytes left", 5},
      {"string longer than the stream", {0x02, 0x04, 0, 0, 0, 0x61}, "string length 4 exceeds the 1 bytes left", 5},
      {"null key", {0x06, 0x01, 0, 0, 0, 0x00, 0x00}, "invalid table key in loadData", 5},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    expectThrow<InputStream::Exception>([&] { loadPlain(c.bytes); }, c.message, c.position);
  }
}

TEST_F(SqioTest, TruncatedPlainInputThrowsTheStreamError) {
  Bytes full = savePlain(eval("{a = [1, 2.5, \"xyz\"], b = {c = true}}"));
  // Covers each proper prefix, from empty input to one byte short.
  for (size_t n = 0; n < full.size(); n++) {
    Bytes cut(full.begin(), full.begin() + long(n));
    // A throw from inside nested containers must still leave the VM stack at its former height.
    SQInteger top = sq_gettop(vm);
    EXPECT_THROW(loadPlain(cut), InputStream::Exception) << n;
    EXPECT_EQ(sq_gettop(vm), top);
  }
}

}  // namespace
