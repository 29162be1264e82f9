#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "commandOutput.h"

namespace {

using nlohmann::json;
using Environment = std::map<std::string, std::string>;

// Every test of this build as ctest will run it, with its properties.
json ctest_listing() {
  std::string command = std::string("'") + QY_CTEST + "' --test-dir '" + QY_BUILD_DIR + "' --show-only=json-v1";
  CommandOutput out = command_output(command);
  EXPECT_TRUE(out.ok) << command;
  return json::parse(out.text, nullptr, false);
}

std::vector<std::string> property(const json& test, const char* name) {
  for (const json& p : test.value("properties", json::array())) {
    if (p.value("name", "") != name) continue;
    if (p["value"].is_array()) return p["value"].get<std::vector<std::string>>();
    return {p["value"].get<std::string>()};
  }
  return {};
}

// What ctest does to the test's environment: a variable's value, "(unset)" when
// ctest removes it, or another modification's name, which no check accepts as
// the value would depend on the caller's environment.
Environment test_environment(const json& test) {
  Environment env;
  for (const std::string& entry : property(test, "ENVIRONMENT")) {
    size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const std::string& entry : property(test, "ENVIRONMENT_MODIFICATION")) {
    size_t eq = entry.find('='), colon = entry.find(':', eq);
    if (eq == std::string::npos || colon == std::string::npos) continue;
    std::string op = entry.substr(eq + 1, colon - eq - 1);
    env[entry.substr(0, eq)] = op == "set" ? entry.substr(colon + 1) : "(" + op + ")";
  }
  return env;
}

std::string current_test_name() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

struct Listed {
  std::string name;
  Environment env;
};

// The listed tests, checked to hold the running one so that a listing that
// lost its tests cannot pass. A program that is not built has only a stand-in
// test, which fails when run: there is nothing of its own to check.
std::vector<Listed> listed_tests() {
  json listing = ctest_listing();
  std::vector<Listed> tests;
  bool self = false;
  for (const json& test : listing.value("tests", json::array())) {
    std::string name = test.value("name", "");
    self |= name == current_test_name();
    if (name.ends_with("_NOT_BUILT")) continue;
    tests.push_back({name, test_environment(test)});
  }
  EXPECT_TRUE(self) << "the listing lacks " << current_test_name();
  return tests;
}

// Names the first few problems, and how many there were.
std::string summary(const std::vector<std::string>& problems) {
  std::string text = std::to_string(problems.size()) + " problems";
  for (size_t i = 0; i < problems.size() && i < 12; i++) text += "\n  " + problems[i];
  return text;
}

std::string value_of(const Environment& env, const char* name) {
  auto it = env.find(name);
  return it == env.end() ? "(the caller's)" : it->second;
}

// The user folders a test does not set itself come from its home, never the
// caller's environment.
TEST(TestRegistration, EveryTestRunsWithTheTestFlagThreadSafeDeathTestsAndNoOtherFolderOfTheCaller) {
  struct Fixed {
    const char* name;
    const char* value;
  };
  const Fixed fixed[] = {{"QY_TEST", "1"},
                         {"GTEST_DEATH_TEST_STYLE", "threadsafe"},
                         {"XDG_CACHE_HOME", "(unset)"},
                         {"XDG_CONFIG_HOME", "(unset)"},
                         {"XDG_STATE_HOME", "(unset)"}};
  std::vector<std::string> problems;
  for (const Listed& test : listed_tests())
    for (const Fixed& f : fixed)
      if (value_of(test.env, f.name) != f.value)
        problems.push_back(test.name + ": " + f.name + " is " + value_of(test.env, f.name));
  EXPECT_TRUE(problems.empty()) << summary(problems);
}

// Properties reach a test by its name: of two tests with one name, each gets
// both's, and the later one's folder wins for both.
TEST(TestRegistration, EveryTestHasANameOfItsOwn) {
  std::map<std::string, int> count;
  std::vector<std::string> problems;
  for (const Listed& test : listed_tests())
    if (++count[test.name] == 2) problems.push_back(test.name + " is listed more than once");
  EXPECT_TRUE(problems.empty()) << summary(problems);
}

TEST(TestRegistration, EveryTestHasAHomeAndUserDataFolderOfItsOwnInTheBuild) {
  const std::string root = QY_BUILD_DIR "/test-data/";
  std::map<std::string, std::string> owners;
  std::vector<std::string> problems;
  for (const Listed& test : listed_tests()) {
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      std::string folder = value_of(test.env, name);
      if (!folder.starts_with(root) || folder.find("/../") != std::string::npos) {
        problems.push_back(test.name + ": " + name + " is " + folder);
        continue;
      }
      auto [owner, fresh] = owners.emplace(folder, test.name);
      if (!fresh) problems.push_back(test.name + ": " + name + " " + folder + " is also " + owner->second + "'s");
    }
  }
  EXPECT_TRUE(problems.empty()) << summary(problems);
}

}  // namespace
