// The game's own bank as the program folder holds it: every sound the code and
// the scripts start by a literal name is in it, and so are the buses the volume
// settings drive.
#include <gtest/gtest.h>
#include <physfs.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "sound.h"

namespace {

namespace fs = std::filesystem;

// "event:/sound/<name>" or "event:/music/<name>" for each literal name passed to
// the sound layer's starting calls under the source folders.
std::set<std::string> events_started_in_sources() {
  static const std::regex call(R"re(\b(play_sound_event_at|play_sound_event|get_sound_event|start_music)\s*\(\s*"([^"]+)")re");
  std::set<std::string> events;
  for (const char* dir : {"game", "vorn", "gameobj", "data"})
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(SOURCE_DIR) / dir)) {
      std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".nut") continue;
      std::stringstream text;
      text << std::ifstream(entry.path()).rdbuf();
      std::string s = text.str();
      for (std::sregex_iterator m(s.begin(), s.end(), call), end; m != end; ++m)
        events.insert(((*m)[1] == "start_music" ? "event:/music/" : "event:/sound/") + (*m)[2].str());
    }
  return events;
}

class GameBank : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PHYSFS_init(nullptr));
    ASSERT_TRUE(PHYSFS_mount(GAME_DIR, nullptr, 1));
    testing::internal::CaptureStdout();
    init_fmod();
    log = testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    fmod_system->release();
    fmod_system = nullptr;
    PHYSFS_deinit();
  }
  std::string log;
};

TEST_F(GameBank, HoldsEverySoundTheGameStartsAndBothBuses) {
  EXPECT_NE(log.find("Loaded FMOD bank sound/game.bank"), std::string::npos) << log;
  std::set<std::string> events = events_started_in_sources();
  // The scan itself must see the calls it is meant to check.
  for (const char* known : {"event:/sound/enter_world", "event:/music/world", "event:/sound/land_moving"})
    EXPECT_TRUE(events.count(known)) << known << " not found in the sources";
  for (const std::string& path : events) {
    FMOD::Studio::EventDescription* d = nullptr;
    EXPECT_EQ(fmod_system->getEvent(path.c_str(), &d), FMOD_OK) << path << " is missing from data/sound";
  }
  for (const char* path : {"bus:/sfx", "bus:/music"}) {
    FMOD::Studio::Bus* bus = nullptr;
    EXPECT_EQ(fmod_system->getBus(path, &bus), FMOD_OK) << path;
  }
}

}  // namespace
