/*
 * Exercises the shared registry of point clouds with real files in a scratch directory and a
 * recorder in place of the renderers' rebuild request. Tests write clouds to disk or publish them
 * from memory, then check object identity, reference counts and which clouds were queued for
 * rebuilding. The registry, the change list and the call record are global, so the fixture resets
 * them around each test.
 */
#include <fstream>

#include "dx9_fixture.h"
#include "fileNotify.h"
#include "misc/qy_messages.h"
#include "pcloud_fixtures.h"

std::vector<PointCloud*> rebuild_calls;
void rebuild_pcloud_models(PointCloud* cloud) { rebuild_calls.push_back(cloud); }

namespace {

void write_cloud(const std::string& name, const PointCloud& c) {
  // The stream is a temporary, so the file is flushed and closed when the statement ends and can
  // be read right after.
  std::ofstream(scratch_dir() + name, std::ios::binary) << save_bytes(c);
}

void write_points(const std::string& name, std::vector<Pt> pts) {
  PointCloud c;
  build_cloud(c, pts, false);
  write_cloud(name, c);
}

class PointCloudRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_dir();
    rebuild_calls.clear();
    changed_files.clear();
    set_error_message(nullptr);
  }
  void TearDown() override {
    free_all_pclouds();
    close_file_watchers();
    changed_files.clear();
  }
};

TEST_F(PointCloudRegistry, NamesMatchIgnoringCase) {
  write_points("Tree.pcl", {{1, 2, 3, 1}});
  PointCloud* a = get_pcloud("Tree.pcl", true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->refCount, 1);
  EXPECT_STREQ(a->name, "Tree.pcl");
  EXPECT_NE(std::string(a->path.ptr()).find("Tree.pcl"), std::string::npos);
  EXPECT_GT(a->modTime, 0);
  EXPECT_EQ(get_pcloud("TREE.PCL", true), a);
  EXPECT_EQ(a->refCount, 2);
  // Two lookups took two references, so the first release leaves the cloud registered and the
  // second removes it.
  free_pcloud(a);
  EXPECT_EQ(pcloud_registry.size(), 1);
  free_pcloud(a);
  EXPECT_EQ(pcloud_registry.size(), 0);
}

TEST_F(PointCloudRegistry, MissingFilesRegisterNothing) {
  EXPECT_EQ(get_pcloud("nothing.pcl", false), nullptr);
  EXPECT_EQ(pcloud_registry.size(), 0);
  EXPECT_NE(test_log().find("Error reading pcloud file 'nothing.pcl':\nCan't open file (offset -1)"), std::string::npos);
  std::ofstream(scratch_dir() + "bad.pcl", std::ios::binary) << "QQQQ";
  EXPECT_EQ(load_pcloud("bad.pcl", false), nullptr);
  EXPECT_DEATH(load_pcloud("bad.pcl", true), "Error reading pcloud file 'bad.pcl':\nInvalid pcloud file version \\(offset -1\\)");
}

TEST_F(PointCloudRegistry, RepublishingKeepsObjectNameAndCount) {
  PointCloud src;
  build_cloud(src, {{1, 0, 0, 1}}, false);
  PointCloud* a = set_pcloud("gen/Bush", &src);
  ASSERT_NE(a, nullptr);
  // The source lives on the stack and stays the caller's, so the registry must hold an object of
  // its own.
  EXPECT_NE(a, &src);
  EXPECT_EQ(a->refCount, 1);
  EXPECT_TRUE(rebuild_calls.empty());
  build_cloud(src, {{1, 0, 0, 1}, {2, 0, 0, 1}}, false);
  // Republishing under another spelling replaces the contents of the same object, so pointers held
  // by others stay valid. It takes no new reference, and it requests a rebuild, which the first
  // publication did not.
  EXPECT_EQ(set_pcloud("GEN/bush", &src), a);
  EXPECT_EQ(a->numPoints, 2);
  EXPECT_EQ(a->refCount, 1);
  EXPECT_STREQ(a->name, "gen/Bush");
  EXPECT_EQ(rebuild_calls, std::vector<PointCloud*>{a});
  EXPECT_EQ(set_pcloud(nullptr, &src), nullptr);
  EXPECT_EQ(set_pcloud("x", nullptr), nullptr);
  EXPECT_EQ(pcloud_registry.size(), 1);
}

TEST_F(PointCloudRegistry, UnregisteredCloudsAreFreedAtZero) {
  PointCloud* c = new PointCloud;
  // A new cloud starts with one reference: two after this call, one after the first release.
  add_pcloud_ref(c);
  free_pcloud(c);
  EXPECT_EQ(c->refCount, 1);
  free_pcloud(c);  // deleted: the sanitizer builds would see a leak otherwise
  free_pcloud(nullptr);
}

// The real watcher sees the edit; the cloud is reloaded into the same object,
// a damaged file keeps the old points, and the next edit is tried again.
TEST_F(PointCloudRegistry, EditedFilesReloadInPlace) {
  write_points("live.pcl", {{1, 0, 0, 1}});
  init_file_watch(scratch_dir().c_str());
  PointCloud* c = get_pcloud("live.pcl", true);
  reload_pclouds(false);
  EXPECT_TRUE(rebuild_calls.empty());

  write_points("live.pcl", {{1, 0, 0, 1}, {2, 0, 0, 1}});
  set_file_age("live.pcl", 10);
  poll_file_watchers();
  reload_pclouds(false);
  EXPECT_EQ(c->numPoints, 2);
  EXPECT_EQ(rebuild_calls, std::vector<PointCloud*>{c});
  EXPECT_NE(test_log().find("reloading live.pcl"), std::string::npos);
  clear_file_changes();

  // Read the whole file first, because opening it for writing truncates it. The 30 bytes kept end
  // inside the channel table, after the 12-byte header and three of the four 6-byte entries.
  std::string whole = read_binary_file(scratch_dir() + "live.pcl");
  std::ofstream(scratch_dir() + "live.pcl", std::ios::binary) << whole.substr(0, 30);
  set_file_age("live.pcl", 20);
  poll_file_watchers();
  reload_pclouds(false);
  EXPECT_EQ(c->numPoints, 2);
  EXPECT_EQ(c->data.size(), 2 * c->stride);
  EXPECT_EQ(rebuild_calls.size(), 1u);
  EXPECT_TRUE(has_error_message());
  clear_file_changes();

  write_points("live.pcl", {{1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}});
  set_file_age("live.pcl", 30);
  poll_file_watchers();
  reload_pclouds(false);
  EXPECT_EQ(c->numPoints, 3);
  EXPECT_EQ(get_pcloud("live.pcl", true), c);
}

}  // namespace
