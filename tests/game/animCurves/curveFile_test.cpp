/*
 * Builds curves files byte by byte in a scratch folder, loads them through `get_scalar_curve` and
 * checks the curves that come out, for whole, saved and damaged files. Loaded files stay in the
 * global `curve_files`, so the fixture frees them after each test. Error checks note the log's
 * length before a load and search only the text added since.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "animCurves/scalarCurve.h"
#include "misc/qy_log.h"
#include "physfsScratch.h"

namespace {

using Segment = ScalarCurve::Segment;

std::string log_since(int start) { return std::string(debug_log_text.data + start, size_t(debug_log_text.num - start)); }

// Builds a curves file byte by byte.
struct Bytes {
  std::vector<char> b;
  Bytes& u32(uint32_t v) { return raw(&v, 4); }
  Bytes& u8(uint8_t v) { return raw(&v, 1); }
  Bytes& raw(const void* p, size_t n) {
    b.insert(b.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
    return *this;
  }
  // A curve's record: name length, name without terminator, segment count, raw segments, colour,
  // mode byte. The last two take 4 + 1 bytes.
  Bytes& curve(const char* name, std::vector<Segment> segs, uint32_t color, uint8_t oob) {
    u32(uint32_t(strlen(name))).raw(name, strlen(name)).u32(uint32_t(segs.size()));
    return raw(segs.data(), segs.size() * sizeof(Segment)).u32(color).u8(oob);
  }
};

class CurveFiles : public PhysfsScratch {
 protected:
  void TearDown() override {
    // The curves are global: left over, they would shift `curve_files[0]` and the counts of the
    // next test.
    free_all_anim_curves();
    PhysfsScratch::TearDown();
  }
  void write(const char* name, const Bytes& bytes) {
    std::filesystem::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary).write(bytes.b.data(), std::streamsize(bytes.b.size()));
  }
  static Bytes two_curves() {
    Bytes b;
    b.u32(CURVES_FILE_VERSION).u32(2);
    b.curve("walk", {{0, 1, 2, 3, 4, 0x0102}, {1, 0, 0, 0, 5, 0x0201}}, 0xff00ff00u, 2);
    return b.curve("run", {{0, 0, 0, 1, 0, 0}, {2, 0, 0, 0, 2, 0}}, 0x11223344u, 1);
  }
};

TEST_F(CurveFiles, LoadReadsEveryFieldAndFindsFilesInAnyCase) {
  write("anim/a.anim", two_curves());
  ScalarCurve* walk = get_scalar_curve("anim/a.anim", "walk");
  ASSERT_EQ(walk->segments.num, 2);
  EXPECT_EQ(walk->segments[0].b, 2.0f);
  EXPECT_EQ(walk->segments[1].flags, 0x0201u);
  EXPECT_EQ(walk->color, 0xff00ff00u);
  EXPECT_EQ(walk->oob, 2);
  EXPECT_STREQ(walk->getFileName(), "anim/a.anim");
  EXPECT_EQ(get_scalar_curve("ANIM/A.Anim", "walk"), walk);
  // Asking for an unknown name adds an empty curve, hence three curves below though the file holds
  // two.
  ScalarCurve* other = get_scalar_curve("anim/a.anim", "Walk");  // curve names match exactly
  EXPECT_NE(other, walk);
  EXPECT_EQ(other->segments.num, 0);
  EXPECT_EQ(curve_files.num, 1);
  EXPECT_EQ(curve_files[0]->curves.num, 3);
}

TEST_F(CurveFiles, MissingFileIsListedWithAnEmptyCurve) {
  ScalarCurve* c = get_scalar_curve("anim/none.anim", "x");
  EXPECT_EQ(c->eval(1.0f, 0), 0.0f);
  EXPECT_NE(find_curve_file("anim/none.anim"), nullptr);
  EXPECT_FALSE(save_curve_file("anim/other.anim"));
}

TEST_F(CurveFiles, SaveThenLoadIsIdenticalAndKeepsIdentities) {
  write("anim/a.anim", two_curves());
  ScalarCurve* walk = get_scalar_curve("anim/a.anim", "walk");
  ScalarCurve* extra = get_scalar_curve("anim/a.anim", "extra");
  extra->segments.push({-1, 0.5f, 0.25f, 0.125f, 3, 0x0303});
  extra->segments.push({4, 0, 0, 0, -2, 0});
  extra->changed = true;
  ASSERT_TRUE(save_curve_file("Anim/A.anim"));
  EXPECT_FALSE(curve_files[0]->isModified());
  std::vector<Segment> saved(extra->segments.data, extra->segments.data + 2);
  // Emptied in memory, so the segments checked below can only come from the saved file.
  extra->segments.eraseAll();
  walk->segments.eraseAll();
  ASSERT_TRUE(curve_files[0]->load());
  EXPECT_EQ(get_scalar_curve("anim/a.anim", "extra"), extra);
  ASSERT_EQ(extra->segments.num, 2);
  EXPECT_EQ(memcmp(extra->segments.data, saved.data(), sizeof(Segment) * 2), 0);
  EXPECT_EQ(walk->segments.num, 2);
  EXPECT_EQ(curve_files[0]->curves.num, 3);
}

TEST_F(CurveFiles, NewFileTakesTheFirstFreeName) {
  // Neither file is on disk; being listed is enough to take a name.
  get_scalar_curve("anim/UNNAMED.anim", "a");
  get_scalar_curve("anim/unnamed001.anim", "a");
  CurveFile* f = new_curve_file();
  EXPECT_STREQ(f->fileName.ptr(), "anim/unnamed002.anim");
  EXPECT_EQ(curve_files.back(), f);
}

TEST_F(CurveFiles, WrongVersionLeavesEveryCurveUntouched) {
  write("anim/a.anim", two_curves());
  ScalarCurve* walk = get_scalar_curve("anim/a.anim", "walk");
  // The file says 0xff00ff00, so a load that went on past the version would overwrite this 7.
  walk->color = 7;
  Bytes b = two_curves();
  // Flips the lowest bit of the version: 18052000 becomes the 18052001 the log must name.
  b.b[0] ^= 1;
  write("anim/a.anim", b);
  int start = debug_log_text.num;
  EXPECT_FALSE(curve_files[0]->load());
  EXPECT_NE(log_since(start).find("ERROR: unknown curves file version 18052001 in anim/a.anim"), std::string::npos);
  EXPECT_EQ(walk->color, 7u);
  EXPECT_EQ(walk->segments.num, 2);
}

// Truncated and oversized input stops the load at the damage, keeping the curves before it.
TEST_F(CurveFiles, DamagedFilesKeepWhatWasRead) {
  Bytes whole = two_curves();
  // The second name claims 0xfffffff0 bytes; adding just 16 to that wraps to 0 in 32 bits. No
  // curve "run" may appear.
  Bytes hugeName = Bytes().u32(CURVES_FILE_VERSION).u32(2).curve("walk", {{0, 0, 0, 0, 4, 0}}, 1, 1).u32(0xfffffff0u);
  Bytes hugeSegs = Bytes().u32(CURVES_FILE_VERSION).u32(2).curve("walk", {{0, 0, 0, 0, 4, 0}}, 1, 1);
  // The name is whole, so "run" exists with no segments; 0x10000000 of them need more bytes than
  // 32 bits can count.
  hugeSegs.u32(3).raw("run", 3).u32(0x10000000u);
  // One segment with a byte too few after its count: the count alone must refuse it.
  Bytes segsOnePast = Bytes().u32(CURVES_FILE_VERSION).u32(2).curve("walk", {{0, 0, 0, 0, 4, 0}}, 1, 1);
  segsOnePast.u32(3).raw("run", 3).u32(1).raw(std::string(sizeof(Segment) - 1, '\0').data(), sizeof(Segment) - 1);
  Bytes cut = whole;
  // Drops exactly the colour and mode byte of "run", so both its segments have already been read.
  cut.b.resize(cut.b.size() - 5);
  Bytes hugeCount = Bytes().u32(CURVES_FILE_VERSION).u32(0xffffffffu).curve("walk", {{0, 0, 0, 0, 4, 0}}, 1, 1);
  struct Case {
    const Bytes* bytes;
    int walkSegments, runSegments;  // -1: no curve "run"
  } cases[] = {{&hugeName, 1, -1}, {&hugeSegs, 1, 0}, {&segsOnePast, 1, 0}, {&cut, 2, 2}, {&hugeCount, 1, -1}};
  for (const Case& c : cases) {
    write("anim/d.anim", *c.bytes);
    int start = debug_log_text.num;
    ScalarCurve* walk = get_scalar_curve("anim/d.anim", "walk");
    EXPECT_NE(log_since(start).find("ERROR reading curves file anim/d.anim"), std::string::npos);
    EXPECT_EQ(walk->segments.num, c.walkSegments);
    // Unlike `get_scalar_curve`, this adds nothing, so an absent curve stays visible as -1.
    ScalarCurve* run = curve_files[0]->findCurve("run");
    EXPECT_EQ(run ? run->segments.num : -1, c.runSegments);
    // Forgets the file, so that the next case's bytes under the same name are read afresh.
    free_all_anim_curves();
  }
}

}  // namespace
