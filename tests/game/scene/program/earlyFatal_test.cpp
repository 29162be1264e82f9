// A fatal error early in the real program's start-up ends as any other: one
// report, the whole shutdown and exit code 100, with nothing of what never
// started crashing in the close. The error is a user folder whose paths are
// too long for the program, which cannot run without it: at one length the
// file system's start fails (before the video starts), at a shorter one only
// the settings' file does (before the task system starts).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "programRun.h"

namespace fs = std::filesystem;
using namespace program_run;

namespace {

constexpr int EARLY_FATAL_SECONDS = 300;

struct EarlyFatal {
  const char* stage;
  // Of XDG_DATA_HOME, to which the user folder adds "/QuelmarWorlds/": paths
  // have at most 259 characters.
  size_t dataHomeLength;
};

const EarlyFatal early_fatals[] = {
    {"the file system's start", 250},      // the user folder itself does not fit
    {"the reading of the settings", 234},  // its "settings.cfg" does not, its "log00.txt" does
};

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

TEST(EarlyFatal, AFatalErrorBeforeTheVideoOrTheTaskSystemStartsEndsWithOneReportAnd100) {
  ProgramHome folder("qy_early_fatal_", PROGRAM_DIR);
  // The program's standard output holds its log lines even where no log file can be opened.
  const fs::path wrapper = folder.program / "quelmar_with_output";
  std::ofstream(wrapper) << "#!/bin/sh\nexec \"${0%/*}/quelmar\" \"$@\" >\"${0%/*}/../stdout.txt\"\n";
  fs::permissions(wrapper, fs::perms::owner_all);
  for (const EarlyFatal& c : early_fatals) {
    SCOPED_TRACE(c.stage);
    std::string dataHome = (folder.home / "d").string();
    ASSERT_LT(dataHome.size(), c.dataHomeLength) << "the temporary folder's name is too long for the test";
    dataHome.append(c.dataHomeLength - dataHome.size(), 'a');
    fs::create_directories(dataHome);
    ProgramRun r = folder.run("quelmar_with_output", {"-win", "-360"}, nullptr, EARLY_FATAL_SECONDS,
                              {{"XDG_DATA_HOME", dataHome}});
    std::string out = read_file(folder.home / "stdout.txt");
    EXPECT_EQ(r.exitCode, 100) << out;
    EXPECT_EQ(count(out, "failed ASSERT(l<BS): Call stack"), 1) << out;
    EXPECT_EQ(count(r.err, "FATAL ERROR"), 1) << r.err;
    EXPECT_TRUE(in_order(out, {"failed ASSERT", "closing...", "closed scene", "closed d3d", "closed all systems"}));
    for (const char* crash : {"Exception C0000005", "Oops!"}) EXPECT_EQ(out.find(crash), std::string::npos) << out;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    fs::remove_all(folder.home / "d");
  }
}

}  // namespace
