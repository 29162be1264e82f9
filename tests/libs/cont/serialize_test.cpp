/*
 * Writes arrays to a temporary file through the stream classes and reads them back, checking the
 * byte layout as well as the values. An array is stored as a four-byte count followed by its
 * elements. Counts that cannot be right are written by hand to show that reading throws a stream
 * exception instead of trusting them. In each test MemFile owns the FILE and the stream only
 * borrows it.
 */
#include "cont/qy_serialize.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// An in-memory file through the C runtime streams.
struct MemFile {
  FILE* f = tmpfile();
  ~MemFile() { fclose(f); }
};

std::string read_all(FILE* f) {
  rewind(f);
  std::string s;
  int c;
  while ((c = fgetc(f)) != EOF) s.push_back(char(c));
  return s;
}

TEST(Serialize, ScalarsAndStringsRoundTrip) {
  MemFile m;
  StdFileOutputStream out(m.f);
  DynArray<int> ints;
  for (int i = 0; i < 5; i++) ints.push(i * 1000);
  DynArray<String> strings;
  strings.push(String("a"));
  strings.push(String());
  strings.push(String("xyz"));
  serialize(ints, out);
  serialize(strings, out);
  // The stream lets go of the FILE here, since MemFile closes it at the end of the test.
  out.file = nullptr;
  fflush(m.f);
  // The ints take 4 for the count and 5 * 4 = 20. The strings take 4 for the count, then a
  // four-byte length plus characters each: 5, 4 and 7.
  EXPECT_EQ(read_all(m.f).size(), size_t(4 + 20 + 4 + 5 + 4 + 7));

  rewind(m.f);
  StdFileInputStream in;
  in.file = m.f;
  DynArray<int> ints2;
  DynArray<String> strings2;
  deserialize(ints2, in);
  deserialize(strings2, in);
  in.file = nullptr;
  ASSERT_EQ(ints2.num, 5);
  EXPECT_EQ(ints2[4], 4000);
  ASSERT_EQ(strings2.num, 3);
  EXPECT_STREQ(strings2[2], "xyz");
  EXPECT_TRUE(strings2[1].empty());
}

TEST(Serialize, ZeroCountKeepsBlock) {
  MemFile m;
  int zero = 0;
  fwrite(&zero, 4, 1, m.f);
  rewind(m.f);
  StdFileInputStream in;
  in.file = m.f;
  DynArray<int> a;
  a.push(1);
  // Reading a count of zero must drop the elements but keep this allocation, so the pointer is
  // compared afterwards.
  int* block = a.data;
  deserialize(a, in);
  in.file = nullptr;
  EXPECT_EQ(a.num, 0);
  EXPECT_EQ(a.data, block);
}

// A plain record whose file layout is not its memory layout: its own encoding
// must win over the raw block copy, in both directions.
struct Swapped {
  int16_t a;
  int32_t b;
};
// In memory the record takes 8 bytes with padding, while its own encoding takes 4 + 2 = 6, so a
// raw copy would show up in the file size.
static_assert(std::is_trivially_copyable_v<Swapped> && sizeof(Swapped) == 8);
void serialize_elem(OutputStream& s, const Swapped& v) {
  s.put(v.b);
  s.put(v.a);
}
void deserialize_elem(InputStream& s, Swapped& v) {
  s.get(v.b);
  s.get(v.a);
}

TEST(Serialize, RecordsWithTheirOwnEncodingUseIt) {
  MemFile m;
  StdFileOutputStream out(m.f);
  DynArray<Swapped> a;
  a.push({0x1122, 0x33445566});
  a.push({-2, 7});
  serialize(a, out);
  out.file = nullptr;
  fflush(m.f);
  // The length is given because the text contains zero bytes, at which a plain C string would end:
  // 4 + 2 * 6 = 16. Values are little-endian, with b ahead of a.
  const std::string expected("\x02\0\0\0" "\x66\x55\x44\x33" "\x22\x11" "\x07\0\0\0" "\xfe\xff", 16);
  EXPECT_EQ(read_all(m.f), expected);

  rewind(m.f);
  StdFileInputStream in;
  in.file = m.f;
  DynArray<Swapped> back;
  deserialize(back, in);
  // Goes back to the count so that the same bytes are read into the fixed array too.
  in.seek(0);
  StaticArray<Swapped, 4> fixed;
  deserialize(fixed, in);
  in.file = nullptr;
  ASSERT_EQ(back.num, 2);
  ASSERT_EQ(fixed.num, 2);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(back[i].a, a[i].a);
    EXPECT_EQ(back[i].b, a[i].b);
    EXPECT_EQ(fixed[i].a, a[i].a);
    EXPECT_EQ(fixed[i].b, a[i].b);
  }
}

// A damaged count must be a stream error, not a fatal error or a huge allocation.
TEST(Serialize, DamagedCountsThrow) {
  // Three ints need 12 bytes but only 8 follow. The 16 bytes after 0x7fffffff are too few as well,
  // yet it gets the other message, so the size limit is tested before the remaining data.
  struct Case {
    int count;
    int extraBytes;
    const char* message;
  } cases[] = {
      {-1, 0, "negative element count"},
      {3, 8, "element count exceeds the data in the file"},
      {0x7fffffff, 16, "element count too large"},
      {0x10000000, 16, "element count exceeds the data in the file"},
  };
  for (const Case& c : cases) {
    MemFile m;
    fwrite(&c.count, 4, 1, m.f);
    for (int i = 0; i < c.extraBytes; i++) fputc(0, m.f);
    rewind(m.f);
    StdFileInputStream in;
    in.file = m.f;
    DynArray<int> a;
    try {
      deserialize(a, in);
      ADD_FAILURE() << c.count;
    } catch (const InputStream::Exception& e) {
      EXPECT_STREQ(e.message, c.message);
      // The reported position is where the count starts, not the offset 4 reached after reading
      // it.
      EXPECT_EQ(e.position, 0);
    }
    in.file = nullptr;
    EXPECT_EQ(a.num, 0);
  }
}

TEST(Serialize, StaticArrayCountBoundedByCapacity) {
  MemFile m;
  int count = 5;
  fwrite(&count, 4, 1, m.f);
  for (int i = 0; i < 5; i++) fwrite(&i, 4, 1, m.f);
  rewind(m.f);
  StdFileInputStream in;
  in.file = m.f;
  StaticArray<int, 4> a;
  EXPECT_THROW(deserialize(a, in), InputStream::Exception);
  // The failed read has moved the stream, so it must return to the count before the second
  // attempt.
  in.seek(0);
  StaticArray<int, 5> b;  // a count equal to the capacity fits
  deserialize(b, in);
  in.file = nullptr;
  ASSERT_EQ(b.num, 5);
  EXPECT_EQ(b[4], 4);
}

}  // namespace
