/*
 * Runs the sound layer on small bank files written to a temporary folder and mounted through
 * PhysFS. SetUp writes the banks, mounts the folder and starts FMOD, in that order, and keeps the
 * startup output for the loading checks. The tests then play events, move time forward by hand
 * with advance() and look at instances, buses and printed errors. The FMOD system, the list of
 * playing 3D sounds and the current music are globals, so TearDown clears them before the next
 * test.
 */
#include "sound.h"

#include <gtest/gtest.h>
#include <physfs.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class Sound : public ::testing::Test {
 protected:
  fs::path dir;
  // What init_fmod printed, which is where bank loading reports success and failure.
  std::string log;

  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("qy_sound_" + std::to_string(getpid()));
    fs::create_directories(dir / "sound");
    // The click has a length of 0.1 and ends by itself, while the wind has none and plays on;
    // StoppedTrackedSoundsAreReleased relies on the difference.
    write("sound/main.bank", "QYBANK 1\n# sample\nevent event:/sound/click 0.1\nevent event:/sound/wind\n"
                             "event event:/music/theme\nbus bus:/sfx\nbus bus:/music\n");
    // This file and readme.txt have valid contents but the wrong extension, while broken.bank has
    // the right extension and bad contents, so name and content checks are tested apart.
    write("sound/UPPER.BANK", "QYBANK 1\nevent event:/sound/upper\n");
    write("sound/broken.bank", "not a bank\n");
    write("sound/readme.txt", "QYBANK 1\nevent event:/sound/txt\n");
    ASSERT_TRUE(PHYSFS_init(nullptr));
    ASSERT_TRUE(PHYSFS_mount(dir.c_str(), nullptr, 1));
    testing::internal::CaptureStdout();
    // Banks load during this call, so the files must be written and mounted by now.
    init_fmod();
    log = testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    // Both calls use live FMOD instances, so they come before the system is released.
    stop_3d_sounds();
    start_music(nullptr);
    fmod_system->release();
    fmod_system = nullptr;
    PHYSFS_deinit();
    fs::remove_all(dir);
  }
  // The parent folder must already exist, since a stream that fails to open drops the text
  // silently.
  void write(const char* name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
};

__m128 at(float x, float y, float z) { return _mm_setr_ps(x, y, z, 0); }

TEST_F(Sound, LoadsOnlyWellFormedBankFiles) {
  EXPECT_NE(log.find("Loaded FMOD bank sound/main.bank"), std::string::npos);
  EXPECT_NE(log.find("Loaded FMOD sample data from sound/main.bank"), std::string::npos);
  EXPECT_NE(log.find("Error loading FMOD bank sound/broken.bank: "), std::string::npos);
  // Neither name appears at all: these files are skipped, not reported as errors.
  EXPECT_EQ(log.find("UPPER"), std::string::npos);
  EXPECT_EQ(log.find("readme"), std::string::npos);
  EXPECT_NE(get_sound_event("click"), nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(get_sound_event("upper"), nullptr);
  EXPECT_EQ(get_sound_event(nullptr), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: bad FMOD sound event upper: "), std::string::npos);
}

TEST_F(Sound, FileCallbacksReportShortReadsAndMissingFiles) {
  void* handle = nullptr;
  unsigned size = 0;
  char path[] = "sound/main.bank";
  ASSERT_EQ(sound_file_open(path, &size, &handle, path), FMOD_OK);
  EXPECT_EQ(size, fs::file_size(dir / "sound/main.bank"));
  std::vector<char> buf(size + 10);
  unsigned got = 0;
  EXPECT_EQ(sound_file_read(handle, buf.data(), 8, &got, path), FMOD_OK);
  EXPECT_EQ(got, 8u);
  EXPECT_EQ(std::string(buf.data(), 8), "QYBANK 1");
  // 8 bytes are already consumed, so asking for size + 10 yields the remaining size - 8. The
  // end-of-file code comes together with a valid byte count.
  EXPECT_EQ(sound_file_read(handle, buf.data(), size + 10, &got, path), FMOD_ERR_FILE_EOF);
  EXPECT_EQ(got, size - 8);
  EXPECT_EQ(sound_file_seek(handle, 0, path), FMOD_OK);
  EXPECT_EQ(sound_file_close(handle, path), FMOD_OK);
  char missing[] = "sound/none.bank";
  EXPECT_EQ(sound_file_open(missing, &size, &handle, missing), FMOD_ERR_FILE_NOTFOUND);
}

TEST_F(Sound, WrapKeepsSoundsNearTheListener) {
  // The offset d from the listener wraps with a period of 512 into the range above -256 up to and
  // including 256. For x = 500 and a listener at 10, d is 490, becomes -22, and the sound moves to
  // -12. The fourth case is 1024 away, so a single subtraction would not be enough.
  struct Case {
    float x, z, lx, lz, wantX, wantZ;
  } cases[] = {
      {500, 0, 10, 0, -12, 0},    // d = 490 -> -22
      {266, 0, 10, 0, 266, 0},    // d = 256 stays
      {-300, 0, 0, 0, 212, 0},    // d = -300 -> 212
      {0, 1034, 0, 10, 0, 10},    // two whole turns away on z
      {-246, 0, 10, 0, 266, 0},   // d = -256 -> 256
  };
  FMOD::Studio::EventDescription* wind = get_sound_event("wind");
  for (const Case& c : cases) {
    FMOD::Studio::EventInstance* inst = play_sound_event(wind, at(c.x, 7, c.z), at(1, 2, 3));
    wrap_3d_sounds(at(c.lx, 0, c.lz));
    FMOD_3D_ATTRIBUTES a;
    inst->get3DAttributes(&a);
    EXPECT_FLOAT_EQ(a.position.x, c.wantX) << c.x;
    EXPECT_FLOAT_EQ(a.position.z, c.wantZ) << c.z;
    // Only x and z wrap; height, velocity and orientation must come through unchanged.
    EXPECT_EQ(a.position.y, 7);
    EXPECT_EQ(a.velocity.z, 3);
    EXPECT_EQ(a.forward.z, 1);
  }
}

TEST_F(Sound, StoppedTrackedSoundsAreReleased) {
  int before = fmod_system->liveInstanceCount();
  play_sound_event(get_sound_event("click"), at(0, 0, 0), at(0, 0, 0));
  play_sound_event(get_sound_event("wind"), at(0, 0, 0), at(0, 0, 0));
  ASSERT_EQ(playing_3d_sounds.num, 2);
  fmod_system->advance(0.05);  // both start
  fmod_system->advance(0.2);   // the click ends
  // Wrapping also drops sounds that have stopped, so the click leaves the list here.
  wrap_3d_sounds(at(0, 0, 0));
  ASSERT_EQ(playing_3d_sounds.num, 1);
  // A step of zero length lets FMOD carry out the pending release without moving playback on.
  fmod_system->advance(0);
  EXPECT_EQ(fmod_system->liveInstanceCount(), before + 1);
  stop_3d_sounds();
  EXPECT_EQ(playing_3d_sounds.num, 0);
  fmod_system->advance(0);
  fmod_system->advance(0);
  EXPECT_EQ(fmod_system->liveInstanceCount(), before);
}

TEST_F(Sound, MusicAndBuses) {
  start_music("theme");
  ASSERT_NE(cur_music, nullptr);
  // Kept because the next start_music replaces cur_music.
  FMOD::Studio::EventInstance* theme = cur_music;
  testing::internal::CaptureStdout();
  start_music("missing");
  std::string out = testing::internal::GetCapturedStdout();
  // A bad name still ends the music that was playing and leaves none current.
  EXPECT_EQ(cur_music, nullptr);
  EXPECT_NE(out.find("Error: bad FMOD music event missing: "), std::string::npos);
  FMOD_STUDIO_PLAYBACK_STATE state;
  theme->getPlaybackState(&state);
  // Stopping rather than stopped, as no advance() has run since the request.
  EXPECT_EQ(state, FMOD_STUDIO_PLAYBACK_STOPPING);

  set_bus_volume("bus:/sfx", 0.25f);
  FMOD::Studio::Bus* bus = nullptr;
  ASSERT_EQ(fmod_system->getBus("bus:/sfx", &bus), FMOD_OK);
  float v = 0;
  bus->getVolume(&v);
  EXPECT_EQ(v, 0.25f);
  testing::internal::CaptureStdout();
  set_bus_volume("bus:/none", 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: bad FMOD bus bus:/none: "), std::string::npos);
}

TEST(FmodErrors, TableAndUnknownCodes) {
  EXPECT_STREQ(fmod_error_string(FMOD_ERR_FILE_NOTFOUND), "File not found.");
  // Codes past the end of the table and below zero must both get the fallback text instead of
  // indexing outside it.
  EXPECT_STREQ(fmod_error_string(82), "Unknown error.");
  EXPECT_STREQ(fmod_error_string(-1), "Unknown error.");
}

}  // namespace
