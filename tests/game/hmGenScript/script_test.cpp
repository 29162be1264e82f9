// Runs every script under scripts/ in the world VM of a plain gameplay mode
// and checks it against the expectations written in it:
//   // expect: TEXT                 one line passed to echo(), in order
//   // expect runtime error: TEXT   the start of the uncaught error it ends with
//   // expect log: TEXT             text the log received while it ran
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "scriptExpectations.h"
#include "worldFixture.h"

namespace {

using namespace script_expect;

class WorldScriptFileTest : public WorldScriptTest, public testing::WithParamInterface<std::string> {};

TEST_P(WorldScriptFileTest, MatchesExpectations) {
  std::ifstream f(GetParam(), std::ios::binary);
  std::string src((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Expectation e = parse_expectations(src);
  openMode(plain_info);
  ASSERT_EQ(errorBar(), "");
  echoed.clear();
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
  EXPECT_EQ(split_lines(echoed), e.lines);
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
