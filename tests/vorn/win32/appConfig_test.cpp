/*
 * Checks the settings store from parsing a file to writing it back. The first access loads the
 * file, later getters answer from memory, setters mark the store as unsaved, and a flush writes
 * only when it is unsaved. Because loading happens once, reset_app_config must come between
 * changing the file on disk and expecting to read the change.
 */
#include "appConfig.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Each test gets its own settings file in a scratch folder.
class AppConfig : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    dir = std::filesystem::temp_directory_path() / ("qy_appconfig_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    snprintf(app_config_path, sizeof app_config_path, "%s", (dir / "settings.cfg").c_str());
    reset_app_config();
  }
  void TearDown() override {
    reset_app_config();
    std::filesystem::remove_all(dir);
  }
  void writeFile(const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // any getter reads it. Binary mode keeps carriage returns as written.
    std::ofstream(dir / "settings.cfg", std::ios::binary) << text;
  }
  std::string readFile() {
    std::ifstream f(dir / "settings.cfg", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  std::string str(const char* key) {
    char buf[256];
    // The marker separates a missing key from an empty value, though a value too long for the
    // buffer would show it too.
    return get_config_str(key, buf, sizeof buf) ? buf : "<absent>";
  }
};

TEST_F(AppConfig, ParsesLines) {
  // The cases fix the parsing rules: blanks around key and value are dropped, the word directly
  // before the equals sign is the key, a carriage return ends the value, and a comment counts only
  // at the start of a line. The version entry is not readable as a setting.
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  } cases[] = {
      {"a=1", "a", "1"},
      {"  mouse_sensitivity  =  0.5 \t \r\n", "mouse_sensitivity", "0.5"},
      {"a=x // y", "a", "x // y"},
      {"a=\"q\"", "a", "\"q\""},
      {"// a=1\na=2", "a", "2"},
      {"word a=3", "a", "3"},
      {"a=1\ra=2", "a", "1"},
      {"_CONFIG_VERSION_=9\n_CONFIG_VERSION_", "_CONFIG_VERSION_", "<absent>"},
      {"=v", "", "v"},
      {"a=", "a", ""},
      {"a b\nc=4", "c", "4"},
  };
  for (const Case& c : cases) {
    writeFile(c.text);
    reset_app_config();
    EXPECT_EQ(str(c.key), c.value) << c.text;
  }
}

TEST_F(AppConfig, TypedGetters) {
  // Prefixes choose the number base, so 0x1f is 31 and 010 is 8. Numeric text may have at most 63
  // characters: 64 ones are refused, while 63 are accepted.
  writeFile("i=0x1f\noct=010\nneg=-4\nf=0.25\nt=true\nb=2\nlong=" + std::string(64, '1') + "\nsixty3=" +
            std::string(63, '1') + "\njunk=abc\n");
  int i = -1;
  EXPECT_TRUE(get_config_int("i", i));
  EXPECT_EQ(i, 31);
  EXPECT_TRUE(get_config_int("oct", i));
  EXPECT_EQ(i, 8);
  EXPECT_TRUE(get_config_int("neg", i));
  EXPECT_EQ(i, -4);
  // The value 77 shows that a failed getter leaves its output untouched.
  i = 77;
  EXPECT_FALSE(get_config_int("junk", i));
  EXPECT_FALSE(get_config_int("long", i));
  EXPECT_FALSE(get_config_int("missing", i));
  EXPECT_EQ(i, 77);
  EXPECT_TRUE(get_config_int("sixty3", i));
  bool b = false;
  // Booleans are read as numbers: the word true is refused, while 2 counts as true because it is
  // not zero.
  EXPECT_FALSE(get_config_bool("t", b));
  EXPECT_TRUE(get_config_bool("b", b));
  EXPECT_TRUE(b);
  float f = 0;
  EXPECT_TRUE(get_config_float("f", f));
  EXPECT_EQ(f, 0.25f);
  EXPECT_FALSE(get_config_float("junk", f));
}

TEST_F(AppConfig, StrGetterRespectsBufferSize) {
  writeFile("k=abcd");
  char buf[5] = {'x', 'x', 'x', 'x', 0};
  // The text abcd needs five bytes with its terminator, so a size of 4 is refused and the buffer
  // keeps its old content.
  EXPECT_FALSE(get_config_str("k", buf, 4));
  EXPECT_STREQ(buf, "xxxx");
  EXPECT_TRUE(get_config_str("k", buf, 5));
  EXPECT_STREQ(buf, "abcd");
}

TEST_F(AppConfig, MissingFileIsCreatedAtFlush) {
  EXPECT_EQ(str("a"), "<absent>");
  EXPECT_TRUE(app_config_loaded);
  // Finding no file still counts as loaded but leaves the store unsaved, which is why the flush
  // writes a file without any setter call.
  EXPECT_FALSE(app_config_saved);
  EXPECT_TRUE(flush_app_config());
  EXPECT_EQ(readFile(), "// Game settings\n_CONFIG_VERSION_=1\n\n");
}

TEST_F(AppConfig, SettersAndFlushWriteTheFileAtomically) {
  writeFile("_CONFIG_VERSION_=0\nb=old\na=1\na=dup\n");
  EXPECT_TRUE(flush_app_config());
  EXPECT_EQ(readFile(), "_CONFIG_VERSION_=0\nb=old\na=1\na=dup\n");  // saved: nothing written
  set_config_str("b", "old", -1);
  EXPECT_FALSE(app_config_saved);  // even when unchanged
  set_config_int("n", -12);
  set_config_bool("t", true);
  set_config_float("f", 0.125f);
  // A length of 1 takes only the x, while -1 takes the whole string. Of two entries with the same
  // key, only the first is replaced.
  set_config_str("a", "xy", 1);
  set_config_str("nul", nullptr, 5);
  set_config_str("brk", "1\n2", -1);
  EXPECT_TRUE(flush_app_config());
  EXPECT_TRUE(app_config_saved);
  // Existing entries keep their order and new ones follow in the order they were set. The old
  // version line gives way to a fresh header.
  EXPECT_EQ(readFile(), "// Game settings\n_CONFIG_VERSION_=1\n\nb=old\na=x\na=dup\nn=-12\nt=1\nf=0.125\nnul=\nbrk=1\n2\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.cfg.tmp"));
  reset_app_config();
  EXPECT_EQ(str("brk"), "1");
  EXPECT_EQ(str("a"), "x");
}

TEST_F(AppConfig, FlushLogsOnlyWhenItWrites) {
  set_config_int("a", 1);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(flush_app_config());
  EXPECT_TRUE(flush_app_config());
  set_config_int("a", 2);
  EXPECT_TRUE(save_app_config_quietly());
  std::string out = testing::internal::GetCapturedStdout();
  // The first and last match coincide, so the message appears once: the second flush had nothing
  // to write and the quiet save wrote without logging.
  EXPECT_EQ(out.find("app config saved"), out.rfind("app config saved"));
  EXPECT_NE(out.find("app config saved"), std::string::npos);
  EXPECT_NE(readFile().find("a=2\n"), std::string::npos);
}

TEST_F(AppConfig, FailedWriteKeepsOldFileAndIsNotRetried) {
  writeFile("a=1\n");
  set_config_str("a", "2");
  std::filesystem::create_directories(dir / "settings.cfg.tmp");  // blocks the temporary file
  EXPECT_FALSE(flush_app_config());
  // The failed attempt still clears the unsaved state, so the second flush below succeeds without
  // writing.
  EXPECT_TRUE(app_config_saved);
  EXPECT_EQ(readFile(), "a=1\n");
  EXPECT_TRUE(flush_app_config());
}

}  // namespace
