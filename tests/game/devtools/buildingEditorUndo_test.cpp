// The undo history: copies before each edit, merging of one kind of edit
// within a second, the present appended by the first undo, and the redo branch.
#include <gtest/gtest.h>

#include "buildingEditorFixture.h"

namespace {

// An edit as the tools make it: record, then change the scheme.
void edit(TestEditor& e, int action, int x) {
  e.pushUndo(action);
  e.scheme->setCell(x, 0, BuildingCell(tile_word(x)));
}

int cells_in_use(const BuildingScheme& s) {
  int n = 0;
  for (BuildingCell c : s.cells) n += BuildingScheme::isUsed(c);
  return n;
}

TEST(BuildingEditorUndo, WorkedSequence) {
  TestEditor e;
  edit(e, ActionTiles, 0);  // A
  e.advanceMs(10);
  edit(e, ActionHeights, 1);  // B
  ASSERT_EQ(e.undoStack.size(), 2);
  EXPECT_EQ(e.curUndo, 2);
  EXPECT_EQ(cells_in_use(*e.undoStack[0].copy), 0);
  EXPECT_EQ(cells_in_use(*e.undoStack[1].copy), 1);

  e.undo();
  ASSERT_EQ(e.undoStack.size(), 3);
  EXPECT_EQ(cells_in_use(*e.undoStack[2].copy), 2);
  EXPECT_EQ(e.undoStack[2].action, ActionHeights);
  EXPECT_EQ(e.curUndo, 1);
  EXPECT_EQ(cells_in_use(*e.scheme), 1);
  EXPECT_TRUE(e.rebuildWorld);
  EXPECT_STREQ(e.message.ptr(), "Undo");
  EXPECT_EQ(e.messageTime, 1.0f);

  e.undo();
  EXPECT_EQ(e.curUndo, 0);
  EXPECT_EQ(cells_in_use(*e.scheme), 0);
  e.redo();
  EXPECT_EQ(e.curUndo, 1);
  EXPECT_EQ(cells_in_use(*e.scheme), 1);
  EXPECT_STREQ(e.message.ptr(), "Redo");

  // C drops the redo branch and copies nothing: entry 1 already holds the present.
  BuildingScheme* kept0 = e.undoStack[0].copy;
  BuildingScheme* kept1 = e.undoStack[1].copy;
  edit(e, ActionNoMerge, 5);
  ASSERT_EQ(e.undoStack.size(), 2);
  EXPECT_EQ(e.curUndo, 2);
  EXPECT_EQ(e.undoStack[0].copy, kept0);
  EXPECT_EQ(e.undoStack[1].copy, kept1);
  e.redo();
  EXPECT_STREQ(e.message.ptr(), "No more redo");
  // The next undo returns to the state before C.
  e.undo();
  EXPECT_EQ(cells_in_use(*e.scheme), 1);
  EXPECT_EQ(e.scheme->getCell(0, 0).raw, tile_word(0));
  EXPECT_EQ(e.scheme->getCell(5, 0).raw, 0u);
}

TEST(BuildingEditorUndo, EmptyHistorySaysNoMoreUndo) {
  TestEditor e;
  e.undo();
  EXPECT_STREQ(e.message.ptr(), "No more undo");
  EXPECT_EQ(e.messageTime, 1.0f);
  EXPECT_TRUE(e.undoStack.empty());
  EXPECT_FALSE(e.rebuildWorld);
  e.redo();
  EXPECT_STREQ(e.message.ptr(), "No more redo");
}

TEST(BuildingEditorUndo, OneEditUndoesToEmptyAndRedoesBack) {
  TestEditor e;
  edit(e, ActionTiles, 3);
  e.undo();
  EXPECT_EQ(cells_in_use(*e.scheme), 0);
  EXPECT_EQ(e.scheme->getCell(3, 0).raw, 0u);
  e.redo();
  EXPECT_EQ(e.scheme->getCell(3, 0).raw, tile_word(3));
}

// Merging: each row is a sequence of (action, ms since the previous edit).
struct MergeCase {
  const char* name;
  std::vector<std::pair<int, int>> edits;
  int steps;
};

TEST(BuildingEditorUndo, MergesOneActionWithinASecondOfTheNewestEntry) {
  std::vector<std::pair<int, int>> painting;
  for (int ms = 0; ms <= 2500; ms += 50) painting.push_back({ActionTiles, ms == 0 ? 0 : 50});
  const MergeCase cases[] = {
      // The entry's time is not refreshed: 2.5 s of strokes give steps at 0, 1 and 2 s.
      {"2.5 s of tile painting", painting, 3},
      {"tiles, heights alternating", {{1, 0}, {2, 10}, {1, 10}, {2, 10}, {1, 10}}, 5},
      {"action 0 never merges", {{0, 0}, {0, 10}, {0, 10}}, 3},
      {"selection merges", {{3, 0}, {3, 100}, {3, 100}}, 1},
      {"just under a second", {{2, 0}, {2, 999}}, 1},
      {"a full second", {{2, 0}, {2, 1000}}, 2},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestEditor e;
    int x = 0;
    for (auto [action, ms] : c.edits) {
      e.advanceMs(ms);
      edit(e, action, x++);
    }
    EXPECT_EQ(e.undoStack.size(), c.steps);
    EXPECT_EQ(e.curUndo, c.steps);
  }
}

TEST(BuildingEditorUndo, CopiesAreTrimmed) {
  TestEditor e;
  e.scheme->reset(-5, -5, 20, 20);
  e.scheme->setCell(2, 3, BuildingCell(tile_word(1)));
  e.pushUndo(ActionNoMerge);
  const BuildingScheme& copy = *e.undoStack[0].copy;
  EXPECT_EQ(copy.x, 2);
  EXPECT_EQ(copy.z, 3);
  EXPECT_EQ(copy.w, 1);
  EXPECT_EQ(copy.h, 1);
  EXPECT_EQ(e.scheme->w, 20);  // the scheme itself keeps its rectangle
}

TEST(BuildingEditorUndo, ClearUndoEmptiesTheHistory) {
  TestEditor e;
  edit(e, ActionNoMerge, 0);
  edit(e, ActionNoMerge, 1);
  e.clearUndo();
  EXPECT_TRUE(e.undoStack.empty());
  EXPECT_EQ(e.curUndo, 0);
  e.undo();
  EXPECT_STREQ(e.message.ptr(), "No more undo");
}

// A position past the history is a broken invariant: it ends the program with
// the assertion report every other check gives (file, line and condition).
TEST(BuildingEditorUndo, APositionPastTheHistoryFailsAsAnAssertion) {
  struct Case {
    const char* what;
    void (*run)(TestEditor&);
  } cases[] = {
      {"push", [](TestEditor& e) { e.pushUndo(ActionNoMerge); }},
      {"undo", [](TestEditor& e) { e.undo(); }},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          TestEditor e;
          e.curUndo = 1;
          c.run(e);
        },
        ::testing::ExitedWithCode(100),
        "buildingEditorUndo\\.cpp\\([0-9]+\\): failed ASSERT\\(curUndo<=undoStack\\.size\\(\\)\\)")
        << c.what;
  }
}

TEST(BuildingEditorUndo, SetMessageCopiesTheTextOrEmpties) {
  TestEditor e;
  char text[] = "Hello";
  e.setMessage(text, 2.5f);
  text[0] = 'J';
  EXPECT_STREQ(e.message.ptr(), "Hello");
  EXPECT_EQ(e.messageTime, 2.5f);
  e.setMessage(nullptr, 1.0f);
  EXPECT_TRUE(e.message.empty());
}

}  // namespace
