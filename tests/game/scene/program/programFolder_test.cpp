// The program folder a build of the program's target alone gives, as a
// newcomer's first build does. A second build of the engine would double the
// CI's time: the folder is read from the build's dependency graph instead.
// Every file the build writes into the folder must be among what the target
// needs, and the game, run from those files alone, must miss none.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "commandOutput.h"
#include "programRun.h"

namespace fs = std::filesystem;
using namespace program_run;

namespace {

constexpr int RUN_SECONDS = 1200;

// How the log says that a file the game looked for is not there.
const char* const missing_file_words[] = {"can't read", "can't open", "can't load", "not found", "error loading"};

std::string run_ninja(const std::string& tool) {
  std::string command = std::string("\"") + NINJA + "\" -C \"" + BUILD_DIR + "\" -t " + tool;
  CommandOutput out = command_output(command);
  EXPECT_TRUE(out.ok) << command;
  return out.text;
}

// A path of the graph relative to the program folder; empty for one outside it
// or in its build bookkeeping.
std::string in_folder(std::string path) {
  const std::string build = std::string(BUILD_DIR) + "/";
  if (path.compare(0, build.size(), build) == 0) path.erase(0, build.size());
  const std::string folder = fs::relative(PROGRAM_DIR, BUILD_DIR).string() + "/";
  if (path.compare(0, folder.size(), folder) != 0) return {};
  path.erase(0, folder.size());
  return path.compare(0, 11, "CMakeFiles/") == 0 ? std::string() : path;
}

// What the build writes into the folder for the game: not the libraries the
// folder's own code is built into, nor the other programs (the world tool).
std::set<std::string> folder_outputs() {
  std::set<std::string> files;
  std::string targets = run_ninja("targets all");
  for (size_t at = 0, end; at < targets.size(); at = end + 1) {
    end = targets.find('\n', at);
    if (end == std::string::npos) end = targets.size();
    std::string line = targets.substr(at, end - at);
    size_t colon = line.rfind(": ");
    if (colon == std::string::npos) continue;
    std::string rule = line.substr(colon + 2), file = in_folder(line.substr(0, colon));
    bool builtForTheGame = rule != "phony" && rule.find("STATIC_LIBRARY") == std::string::npos &&
                           rule.find("EXECUTABLE") == std::string::npos;
    if (!file.empty() && builtForTheGame) files.insert(file);
  }
  return files;
}

// Every file of the folder the program's target depends on, order-only
// dependencies (the data targets) included, as the graph tool follows them.
std::set<std::string> program_target_files() {
  std::set<std::string> files;
  std::string graph = run_ninja("graph quelmar");
  const std::string key = "[label=\"";
  for (size_t at = graph.find(key); at != std::string::npos; at = graph.find(key, at)) {
    at += key.size();
    std::string file = in_folder(graph.substr(at, graph.find('"', at) - at));
    if (!file.empty()) files.insert(file);
  }
  return files;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(ProgramFolder, TheProgramsTargetAloneGivesAFolderTheGameRunsFromWithNoFileMissing) {
  if (std::string(GENERATOR) != "Ninja") GTEST_SKIP() << "the build's graph is read with ninja's tools";
  std::set<std::string> needed = program_target_files();
  ASSERT_TRUE(needed.count("quelmar"));
  for (const std::string& f : folder_outputs()) EXPECT_TRUE(needed.count(f)) << f << " is not built with the program";

  // The built folder less everything the target alone would not make (the shader
  // cache too, which a first run has not written yet).
  ProgramHome folder("qy_program_folder_", PROGRAM_DIR);
  std::vector<fs::path> extra;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder.program))
    if (!e.is_directory() && !needed.count(fs::relative(e.path(), folder.program).string())) extra.push_back(e.path());
  for (const fs::path& p : extra) fs::remove(p);
  fs::remove_all(folder.program / "cache");
  folder.erodeLess();

  ProgramRun r = folder.run("quelmar", {"-win", "-360", "-gfx-low"}, "world 'main_menu' generated", RUN_SECONDS);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, {"world 'main_menu' generated", "closed all systems"}));
  std::string log = lower(r.log);
  for (const char* words : missing_file_words) EXPECT_EQ(log.find(words), std::string::npos) << words << "\n" << r.log;
}

}  // namespace
