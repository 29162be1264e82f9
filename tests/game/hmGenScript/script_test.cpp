// Runs every script under scripts/ in the world VM of a plain gameplay mode
// and checks it against the expectations written in it:
//   // expect: TEXT                 one line passed to echo(), in order
//   // expect runtime error: TEXT   the start of the uncaught error it ends with
//   // expect log: TEXT             text the log received while it ran
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "worldFixture.h"

namespace {

std::string g_echoed;

SQInteger echo(SQVM* vm) {
  const char* s = "";
  sq_tostring(vm, 2);
  sq_getstring(vm, -1, &s);
  g_echoed += s;
  g_echoed += '\n';
  return 0;
}

struct Expectation {
  std::vector<std::string> lines, logged;
  std::string runtimeError;
};

Expectation parse_expectations(const std::string& src) {
  Expectation e;
  std::istringstream in(src);
  std::string line;
  const std::string out = "// expect: ", rt = "// expect runtime error: ", log = "// expect log: ";
  while (std::getline(in, line)) {
    size_t p;
    if ((p = line.find(out)) != std::string::npos) e.lines.push_back(line.substr(p + out.size()));
    else if ((p = line.find(rt)) != std::string::npos) e.runtimeError = line.substr(p + rt.size());
    else if ((p = line.find(log)) != std::string::npos) e.logged.push_back(line.substr(p + log.size()));
  }
  return e;
}

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> lines;
  std::istringstream in(s);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

class WorldScriptFileTest : public WorldScriptTest, public testing::WithParamInterface<std::string> {};

TEST_P(WorldScriptFileTest, MatchesExpectations) {
  std::ifstream f(GetParam(), std::ios::binary);
  std::string src((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Expectation e = parse_expectations(src);
  openMode(plain_info);
  ASSERT_EQ(errorBar(), "");
  g_echoed.clear();
  sq_pushroottable(vm());
  sq_pushstring(vm(), "echo", -1);
  sq_newclosure(vm(), echo, 0);
  sq_newslot(vm(), -3, SQFalse);
  sq_poptop(vm());
  clearLog();
  std::string error;
  run(src, &error);
  std::string log = logged();
  if (e.runtimeError.empty()) EXPECT_EQ(error, "");
  else EXPECT_EQ(error.substr(0, e.runtimeError.size()), e.runtimeError) << error;
  EXPECT_EQ(split_lines(g_echoed), e.lines);
  for (const std::string& text : e.logged) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
}

std::vector<std::string> scripts() {
  std::vector<std::string> files;
  for (auto& entry : std::filesystem::recursive_directory_iterator(WORLD_SCRIPT_TEST_DIR))
    if (entry.path().extension() == ".nut") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string rel = std::filesystem::relative(info.param, WORLD_SCRIPT_TEST_DIR).replace_extension().string();
  for (char& c : rel)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return rel;
}

INSTANTIATE_TEST_SUITE_P(Scripts, WorldScriptFileTest, testing::ValuesIn(scripts()), test_name);

}  // namespace
