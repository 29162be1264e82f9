// A test fixture with a scratch folder mounted for reading and set as the
// PhysicsFS write folder; the folder is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <physfs.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class PhysfsScratch : public ::testing::Test {
 protected:
  std::filesystem::path dir;

  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("qy_" + std::string(test->test_suite_name()) + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    if (PHYSFS_isInit()) PHYSFS_deinit();  // left by a test of another harness in the same program
    ASSERT_TRUE(PHYSFS_init(nullptr));
    ASSERT_TRUE(PHYSFS_setWriteDir(dir.c_str()));
    ASSERT_TRUE(PHYSFS_mount(dir.c_str(), nullptr, 1));
  }
  void TearDown() override {
    PHYSFS_deinit();
    std::filesystem::remove_all(dir);
  }
};
