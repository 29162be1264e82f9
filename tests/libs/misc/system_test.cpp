/*
 * Covers loading a shared library, handing a file to the desktop's opener and counting the bytes
 * waiting on an input stream. The opener tests change PATH for the whole process, so they put it
 * back before they end. The library test needs the system's libm.so.6.
 */
#include "misc/qy_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(Library, LoadFindFree) {
  LibraryHandle lib = load_library("libm.so.6");
  ASSERT_NE(lib, nullptr);
  auto cosine = reinterpret_cast<double (*)(double)>(get_library_proc(lib, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(get_library_proc(lib, "no_such_function_here"), nullptr);
  EXPECT_TRUE(free_library(lib));
  EXPECT_EQ(load_library("no_such_library.so"), nullptr);
  EXPECT_EQ(get_library_proc(nullptr, "cos"), nullptr);
  EXPECT_FALSE(free_library(nullptr));
}

// Polls for up to about 5 seconds (500 times 10 ms); if the file never appears the result is an
// empty string, which fails the caller's comparison.
std::string wait_for_file(const fs::path& p) {
  for (int i = 0; i < 500 && !fs::exists(p); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A stand-in desktop opener that records its arguments and working folder.
TEST(ShellExecute, OpensTheFileAsOneArgumentWithoutAShell) {
  // The process id keeps test runs side by side out of each other's folders.
  fs::path dir = fs::path(::testing::TempDir()) / ("qy_shell_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "work");
  fs::path opener = dir / "bin" / "xdg-open";
  // The script writes to a temporary name and then renames it, so the waiting test never reads
  // half a line. mv has its full path because PATH holds only the test's own folder.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$(pwd)\" > \"" << (dir / "out.tmp").string()
                        << "\"\n/bin/mv \"" << (dir / "out.tmp").string() << "\" \"" << (dir / "out").string() << "\"\n";
  fs::permissions(opener, fs::perms::owner_all);
  std::string savedPath = getenv("PATH");
  setenv("PATH", (dir / "bin").c_str(), 1);
  // Passed through a shell, this name would split at the spaces and run both touch commands; as
  // one argument it arrives unchanged with a count of 1.
  std::string doc = "my doc; touch " + (dir / "pwned").string() + " $(touch " + (dir / "pwned2").string() + ").txt";
  shell_execute("open", doc.c_str(), nullptr, (dir / "work").c_str());
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(wait_for_file(dir / "out"), "1|" + doc + "|" + (dir / "work").string());
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_FALSE(fs::exists(dir / "pwned2"));
  fs::remove_all(dir);
}

TEST(ShellExecute, MissingOpenerIsIgnored) {
  std::string savedPath = getenv("PATH");
  setenv("PATH", "/nonexistent", 1);
  // Nothing is compared: the test passes if both calls return.
  shell_execute("open", "x.txt", nullptr, nullptr);
  shell_execute("open", nullptr, nullptr, nullptr);
  setenv("PATH", savedPath.c_str(), 1);
}

TEST(StdinBytes, CountsWaitingBytes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE* in = fdopen(fds[0], "r");
  EXPECT_EQ(stdin_bytes_available(in), 0);
  ASSERT_EQ(write(fds[1], "hello", 5), 5);
  EXPECT_EQ(stdin_bytes_available(in), 5);
  // fclose also closes fds[0], so only the writing end is closed by hand.
  fclose(in);
  close(fds[1]);
  EXPECT_EQ(stdin_bytes_available(nullptr), 0);
  char buf[4];
  FILE* mem = fmemopen(buf, sizeof buf, "r");
  // A stream with no file descriptor, as fmemopen gives, counts as having 1 byte waiting.
  EXPECT_EQ(stdin_bytes_available(mem), 1);
  fclose(mem);
}

}  // namespace
