/*
 * Tests folder watching on a real temporary tree. The tests change files on disk,
 * poll_file_watchers() collects the changes into changed_files, and the query functions look paths
 * up there. A change is visible only after a poll and stays until it is cleared or the watchers
 * are closed. The watcher list is global, so the fixture resets it before each test and closes it
 * afterwards.
 */
#include "fileNotify.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class FileNotify : public ::testing::Test {
 protected:
  fs::path dir;
  std::string root;  // with the trailing separator, as start-up passes it
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qy_notify_" + std::to_string(getpid()));
    fs::create_directories(dir / "sub");
    root = dir.string() + "/";
    // Written before the watch starts, so the first poll must not report it.
    touch("sub/old.txt");
    reset_file_watchers();
    init_file_watch(root.c_str());
  }
  void TearDown() override {
    close_file_watchers();
    fs::remove_all(dir);
  }
  void touch(const std::string& rel) { std::ofstream(dir / rel) << "x"; }
  std::string full(const std::string& rel) { return root + rel; }
  bool changed(const std::string& rel) { return was_real_file_changed(full(rel).c_str()); }
};

TEST_F(FileNotify, RecordsWritesRenamesAndDeletesOnce) {
  poll_file_watchers();
  EXPECT_TRUE(changed_files.empty());
  touch("a.txt");
  touch("a.txt");
  touch("sub/old.txt");
  fs::rename(dir / "sub/old.txt", dir / "sub/new.txt");
  poll_file_watchers();
  EXPECT_TRUE(changed("a.txt"));
  // Paths match whatever their case.
  EXPECT_TRUE(changed("A.TXT"));
  EXPECT_TRUE(changed("sub/old.txt"));
  EXPECT_TRUE(changed("sub/new.txt"));
  // Five operations leave three names: a.txt, sub/old.txt and sub/new.txt.
  EXPECT_EQ(changed_files.num, 3);
  clear_file_changes();
  fs::remove(dir / "a.txt");
  poll_file_watchers();
  EXPECT_TRUE(changed("a.txt"));
  EXPECT_FALSE(changed("sub/new.txt"));
}

TEST_F(FileNotify, WatchesFoldersCreatedLater) {
  fs::create_directories(dir / "later/deep");
  // This poll lets the watcher take in the new folders before a file is written inside them.
  poll_file_watchers();
  touch("later/deep/f.txt");
  poll_file_watchers();
  EXPECT_TRUE(changed("later/deep/f.txt"));
  EXPECT_TRUE(was_real_dir_changed(full("LATER/").c_str()));
  EXPECT_FALSE(was_real_dir_changed(full("other/").c_str()));
  EXPECT_TRUE(was_real_dir_changed(""));
}

TEST_F(FileNotify, FolderMovedInIsWatchedAndMovedOutIsNot) {
  fs::path outside = dir.string() + "_out";
  fs::create_directories(outside / "inner");
  std::ofstream(outside / "inner/pre.txt") << "x";
  fs::rename(outside, dir / "moved");
  poll_file_watchers();
  // The file was written before the move, so it is reported for arriving with its folder, not for
  // a write.
  EXPECT_TRUE(changed("moved/inner/pre.txt"));
  fs::rename(dir / "moved", outside);
  poll_file_watchers();
  // Clears the changes of the move itself, so that only the write below could fill the list.
  clear_file_changes();
  std::ofstream(outside / "inner/pre.txt") << "y";
  poll_file_watchers();
  EXPECT_TRUE(changed_files.empty());
  fs::remove_all(outside);
}

TEST_F(FileNotify, MissingFolderNeverReportsAndDuplicatesAreIgnored) {
  std::string missing = dir.string() + "/nothere/";
  init_file_watch(missing.c_str());
  init_file_watch(root.c_str());
  // One watcher is the fixture's and one is for the missing folder; the repeated root adds none.
  ASSERT_EQ(file_watchers.num, 2);
  EXPECT_EQ(file_watchers[1]->fd, -1);
  fs::create_directories(dir / "nothere");
  std::ofstream(dir / "nothere/x") << "x";
  poll_file_watchers();
  EXPECT_TRUE(changed("nothere/x"));  // seen by the first watcher only
  EXPECT_EQ(changed_files.num, 2);    // the folder and the file
  close_file_watchers();
  EXPECT_TRUE(file_watchers.empty());
  EXPECT_TRUE(changed_files.empty());
}

}  // namespace
