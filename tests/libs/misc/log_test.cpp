#include "misc/qy_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "misc/qy_paths.h"
#include "misc/qy_time.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// A user data folder of the test's own. Death tests re-run the test body in the
// child, so the setup must give the same folder and files both times.
fs::path fresh_data_home(const char* name) {
  fs::path home = fs::path(::testing::TempDir()) / name;
  fs::remove_all(home);
  fs::create_directories(home);
  return home;
}

[[noreturn]] void log_once_and_exit(const fs::path& home) {
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  init_timer();
  debug("hello %d", 1);
  debug("second");
  _exit(0);
}

std::string last_log_line() {
  int start = debug_log_lines.back();
  return std::string(debug_log_text.data + start, size_t(debug_log_text.num - start));
}

TEST(Log, FirstOutputRotatesOlderLogs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::path home = fresh_data_home("qy_log_rotate");
  fs::path dir = home / "QuelmarWorlds";
  fs::create_directories(dir);
  write_text(dir / "log.txt", "run0");
  for (int i = 1; i <= 4; i++) write_text(dir / ("log0" + std::to_string(i) + ".txt"), "run" + std::to_string(i));
  EXPECT_EXIT(log_once_and_exit(home), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_text(dir / "log01.txt"), "run0");
  EXPECT_EQ(read_text(dir / "log02.txt"), "run1");
  EXPECT_EQ(read_text(dir / "log03.txt"), "run2");
  EXPECT_EQ(read_text(dir / "log04.txt"), "run3");
  EXPECT_FALSE(fs::exists(dir / "log05.txt"));
  std::string log = read_text(dir / "log.txt");
  std::regex expected("Log file path: " + (dir / "log.txt").string() + "\n {3}[0-9]\\.[0-9]{2}\\| hello 1\n {3}[0-9]\\.[0-9]{2}\\| second\n");
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

TEST(Log, OneFileIsOverwritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::path home = fresh_data_home("qy_log_single");
  fs::path dir = home / "QuelmarWorlds";
  fs::create_directories(dir);
  write_text(dir / "log.txt", "previous run");
  EXPECT_EXIT(
      {
        num_debug_log_files = 1;
        log_once_and_exit(home);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fs::exists(dir / "log01.txt"));
  EXPECT_EQ(read_text(dir / "log.txt").find("previous run"), std::string::npos);
  EXPECT_EQ(read_text(dir / "log.txt").rfind("Log file path: ", 0), 0u);
}

TEST(Log, CreatesTheMissingFolders) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::path home = fresh_data_home("qy_log_create") / "not" / "there";
  EXPECT_EXIT(log_once_and_exit(home), ::testing::ExitedWithCode(0), "");
  EXPECT_NE(read_text(home / "QuelmarWorlds" / "log.txt").find("| second\n"), std::string::npos);
}

// A user data folder, its final '/' included, of exactly `length` characters
// under the test's temporary folder (in names short enough for the file system).
std::string data_home_of_length(const char* name, size_t length) {
  std::string folder = (fresh_data_home(name) / "").string();
  while (folder.size() + 101 < length) folder += std::string(50, 'd') + "/";
  if (folder.size() + 1 < length) folder += std::string(length - folder.size() - 1, 'd') + "/";
  return folder;
}

// The log's file is made only where the longest of its names, a rotated
// log's, fits the path limit. Where only "log.txt" fits the run logs on
// without a file, as where neither does.
TEST(Log, AUserFolderTooLongForARotatedLogsNameLogsWithoutAFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const size_t longest = size_t(PathString::bufSize()) - 1 - strlen("QuelmarWorlds/log00.txt");
  struct Case {
    size_t length;  // of the user data folder
    bool file;
  } cases[] = {{longest, true}, {longest + 1, false}, {longest + 2, false}, {longest + 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string home = data_home_of_length("qy_log_fit", c.length);
    ASSERT_EQ(home.size(), c.length) << "the temporary folder's name is too long for the test";
    EXPECT_EXIT(log_once_and_exit(home), ::testing::ExitedWithCode(0), "");
    fs::path log = fs::path(home) / "QuelmarWorlds" / "log.txt";
    EXPECT_EQ(fs::exists(log), c.file);
    if (c.file) {
      EXPECT_NE(read_text(log).find("| second\n"), std::string::npos);
    }
  }
}

TEST(Log, PrefixIsSecondsSinceStart) {
  init_timer();
  // Picosecond ticks: however long the machine stalls, the stamp moves by less than
  // the 1 ms of slack, so each row formats exactly.
  perf_counter_inv_freq = 1e-12;
  struct Row {
    double seconds;
    const char* line;
  };
  const Row rows[] = {
      {12.34, "  12.34| x\n"},
      {0.0, "   0.00| x\n"},
      {1234.5, "1234.50| x\n"},
      {123456.0, "123456.00| x\n"},
  };
  for (const Row& r : rows) {
    perf_counter_start = get_ref_time() - int64_t((r.seconds + 0.001) * 1e12);
    debug("x");
    EXPECT_EQ(last_log_line(), r.line);
  }
  init_timer();
}

TEST(Log, ContinuedTextAndLongLines) {
  init_timer();
  debug("start");
  debug_("+%d", 7);
  EXPECT_NE(last_log_line().find("| start\n+7"), std::string::npos);
  std::string huge(5000, 'h');
  debug("%s", huge.c_str());
  std::string line = last_log_line();
  // The prefix, the text cut to 4095 characters, the newline.
  EXPECT_EQ(line.size(), 9u + 4095u + 1u);
  EXPECT_TRUE(line.substr(9, 4095) == std::string(4095, 'h'));
}

// Text continued without a newline (a script's print) is ended before the next
// line starts, in the outputs and in the in-memory copy.
TEST(Log, ALineStartsOnALineOfItsOwn) {
  init_timer();
  debug("start");
  testing::internal::CaptureStdout();
  debug_log_changed = false;
  debug_("printed");
  EXPECT_TRUE(debug_log_changed);  // the console scrolls to it
  debug("next");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::regex_match(out, std::regex("printed\n *[0-9]+\\.[0-9]{2}\\| next\n"))) << out;
  int n = debug_log_lines.num;
  std::string previous(debug_log_text.data + debug_log_lines[n - 2], size_t(debug_log_lines[n - 1] - debug_log_lines[n - 2]));
  EXPECT_NE(previous.find("| start\nprinted\n"), std::string::npos) << previous;
  EXPECT_NE(last_log_line().find("| next\n"), std::string::npos);
  // Nothing is added after a line that ended.
  debug("third");
  EXPECT_EQ(debug_log_text[debug_log_lines[n] - 2], 't');
}

void log_numbered_lines_quietly(int count) {
  FILE* saved = stdout;
  stdout = fopen("/dev/null", "w");
  for (int i = 1; i <= count; i++) debug("line %d", i);
  fclose(stdout);
  stdout = saved;
}

// Readers get the newest 5001 lines whole, in order, their offsets counted from
// the first; the copy itself stays bounded however long the session runs.
TEST(Log, InMemoryLogKeepsTheNewest5001Lines) {
  const int counts[] = {1, 100, 5000, 5001, 5002, 6000, 10001, 10002, 25003};
  std::regex whole(" *[0-9]+\\.[0-9]{2}\\| line ([0-9]+)\n");
  for (int count : counts) {
    SCOPED_TRACE(count);
    {
      std::lock_guard lock(debug_log_mutex);
      debug_log_lines.clear();
      debug_log_text.clear();
    }
    debug_log_changed = false;
    log_numbered_lines_quietly(count);
    EXPECT_TRUE(debug_log_changed);
    EXPECT_LE(debug_log_lines.num, 10001);
    DynArray<int> lines;
    DynArray<char> text;
    copy_debug_log(lines, text);
    const int kept = count < 5001 ? count : 5001;
    ASSERT_EQ(lines.num, kept);
    EXPECT_EQ(lines[0], 0);
    for (int l = 0; l < kept; l++) {
      int end = l + 1 < kept ? lines[l + 1] : text.num;
      ASSERT_LT(lines[l], end);
      std::string line(text.data + lines[l], size_t(end - lines[l]));
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
      ASSERT_EQ(std::stoi(m[1]), count - kept + 1 + l);
    }
  }
}

// A message longer than the copy's 4095 characters still goes whole to standard
// output and the file; only the copy cuts it.
[[noreturn]] void log_long_lines_and_exit(const fs::path& home, const fs::path& out, const std::vector<int>& lengths) {
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  init_timer();
  stdout = fopen(out.c_str(), "w");
  for (int n : lengths) debug("%s", std::string(size_t(n), 'h').c_str());
  debug("after");
  _exit(0);
}

TEST(Log, LongMessagesGoWholeToTheOutputs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<int> lengths = {0, 1, 4094, 4095, 4096, 4097, 5000, 70000};
  fs::path home = fresh_data_home("qy_log_long");
  fs::path out = home / "stdout.txt";
  EXPECT_EXIT(log_long_lines_and_exit(home, out, lengths), ::testing::ExitedWithCode(0), "");
  init_timer();
  std::string console = read_text(out);
  std::istringstream lines(console);
  std::string line;
  std::regex stamp(" {3}[0-9]\\.[0-9]{2}\\| ");
  for (int n : lengths) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_GE(line.size(), 9u);
    EXPECT_TRUE(std::regex_match(line.substr(0, 9), stamp)) << line.substr(0, 9);
    EXPECT_TRUE(line.substr(9) == std::string(size_t(n), 'h')) << line.size();
  }
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line.substr(9), "after");
  EXPECT_FALSE(std::getline(lines, line));
  EXPECT_EQ(console.back(), '\n');
  std::string file = read_text(home / "QuelmarWorlds" / "log.txt");
  EXPECT_EQ(file.substr(file.find('\n') + 1), console);
  FILE* saved = stdout;
  stdout = fopen("/dev/null", "w");
  for (int n : lengths) {
    SCOPED_TRACE(n);
    debug("%s", std::string(size_t(n), 'h').c_str());
    EXPECT_TRUE(last_log_line().substr(9) == std::string(size_t(n < 4095 ? n : 4095), 'h') + "\n")
        << last_log_line().size();
  }
  fclose(stdout);
  stdout = saved;
}

TEST(Log, LinesFromManyThreadsStayWhole) {
  // Below the 5001-line cap, so every new line adds an entry whatever ran before.
  {
    std::lock_guard lock(debug_log_mutex);
    debug_log_lines.clear();
    debug_log_text.clear();
  }
  FILE* saved = stdout;
  stdout = fopen("/dev/null", "w");
  int mark = debug_log_lines.num;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([t] {
      for (int i = 0; i < 300; i++) debug("thread %d line %d", t, i);
    });
  for (std::thread& t : threads) t.join();
  fclose(stdout);
  stdout = saved;
  ASSERT_EQ(debug_log_lines.num - mark, 1200);
  std::regex whole(" *[0-9]+\\.[0-9]{2}\\| thread [0-3] line [0-9]+\n");
  int next[4] = {};
  for (int l = mark; l < debug_log_lines.num; l++) {
    int end = l + 1 < debug_log_lines.num ? debug_log_lines[l + 1] : debug_log_text.num;
    std::string line(debug_log_text.data + debug_log_lines[l], size_t(end - debug_log_lines[l]));
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
    int t = 0, i = 0;
    sscanf(line.c_str() + line.find('|'), "| thread %d line %d", &t, &i);
    EXPECT_EQ(i, next[t]++);
  }
}

TEST(Log, CopyIsTheWholeLog) {
  debug("copied");
  DynArray<int> lines;
  DynArray<char> text;
  lines.push(42);
  copy_debug_log(lines, text);
  ASSERT_EQ(lines.num, debug_log_lines.num);
  ASSERT_EQ(text.num, debug_log_text.num);
  EXPECT_EQ(memcmp(lines.data, debug_log_lines.data, sizeof(int) * size_t(lines.num)), 0);
  EXPECT_EQ(memcmp(text.data, debug_log_text.data, size_t(text.num)), 0);
}

}  // namespace
