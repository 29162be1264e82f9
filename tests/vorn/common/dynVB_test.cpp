#include "dynVB.h"

#include <vector>

#include "dx9_fixture.h"

namespace {

struct Draw {
  int count, arg, buffer;
  bool operator==(const Draw&) const = default;
};
std::vector<Draw> draws;
DynVBWriter* watched;

void record_draw(int count, int arg) { draws.push_back({count, arg, watched->cur}); }

class Writer : public Dx9Test {
 protected:
  static constexpr int kItem = 72, kBuffer = 2 * kItem;
  DynVBWriter w;

  void SetUp() override {
    Dx9Test::SetUp();
    draws.clear();
    watched = &w;
    w.init(kBuffer, 4);
  }
  void TearDown() override {
    w.close();
    Dx9Test::TearDown();
  }
  void append(int items = 1) {
    for (int i = 0; i < items; i++) {
      uint8_t* p = w.reserve(kItem);
      ASSERT_NE(p, nullptr);
      memset(p, i, kItem);
      w.commit(kItem, 2);
    }
  }
};

TEST_F(Writer, FlushWithoutItemsKeepsTheBufferLocked) {
  w.start(record_draw, 4, 0, 12);
  uint8_t* start = w.startPtr;
  w.flush(false);
  EXPECT_EQ(w.startPtr, start);
  EXPECT_EQ(w.cur, 0);
  EXPECT_TRUE(draws.empty());
  w.flush(true);
}

TEST_F(Writer, FinalFlushOnIdleOrEmptyWriter) {
  w.flush(true);
  EXPECT_TRUE(draws.empty());
  w.start(record_draw, 4, 0, 12);
  w.flush(true);
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(w.cur, 0);
  EXPECT_EQ(w.startPtr, nullptr);
  EXPECT_EQ(w.writePos, nullptr);
  EXPECT_EQ(w.renderFunc, nullptr);
}

TEST_F(Writer, ItemsFillingABufferExactlyStayTogether) {
  w.start(record_draw, 4, 0, 12);
  append(2);
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(w.bytesWritten(), kBuffer);
  append(1);
  ASSERT_EQ(draws, (std::vector<Draw>{{4, 4, 0}}));
  EXPECT_EQ(w.cur, 1);
  EXPECT_EQ(w.bytesWritten(), kItem);
  w.flush(true);
  EXPECT_EQ(draws, (std::vector<Draw>{{4, 4, 0}, {2, 4, 1}}));
  EXPECT_EQ(w.cur, 2);
}

TEST_F(Writer, RingWrapsAfterTheFourthBuffer) {
  w.start(record_draw, 7, 1, 40);
  append(9);
  w.flush(true);
  const std::vector<Draw> expected = {{4, 7, 0}, {4, 7, 1}, {4, 7, 2}, {4, 7, 3}, {2, 7, 0}};
  EXPECT_EQ(draws, expected);
  EXPECT_EQ(w.cur, 1);
}

TEST_F(Writer, MidwayFlushMovesOn) {
  w.start(record_draw, 4, 0, 12);
  append(1);
  w.flush(false);
  EXPECT_EQ(draws, (std::vector<Draw>{{2, 4, 0}}));
  EXPECT_NE(w.startPtr, nullptr);
  EXPECT_EQ(w.cur, 1);
  EXPECT_EQ(w.count, 0);
  w.flush(true);
  EXPECT_EQ(draws.size(), 1u);
}

TEST_F(Writer, MisuseIsFatal) {
  w.start(record_draw, 4, 0, 12);
  EXPECT_EXIT(w.start(record_draw, 4, 0, 12), ::testing::ExitedWithCode(100), "failed ASSERT\\(!startPtr\\)");
  EXPECT_EXIT(w.init(64, 2), ::testing::ExitedWithCode(100), "failed ASSERT\\(!startPtr\\)");
  EXPECT_EXIT(w.close(), ::testing::ExitedWithCode(100), "failed ASSERT\\(!startPtr\\)");
  w.flush(true);
  DynVBWriter empty;
  EXPECT_EXIT(empty.start(record_draw, 4, 0, 12), ::testing::ExitedWithCode(100),
              "failed ASSERT\\(!vbufs.empty\\(\\)\\)");
}

}  // namespace
