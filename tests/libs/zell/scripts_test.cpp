// Script tests of the front end: each folder under scripts/<feature>/ is one
// case, mounted as the virtual file system root, parsed from its main.zell and,
// when that succeeds, translated. Comments in main.zell carry the expectations:
//   // expect modules: main.zell lib.zell   (the module list after parsing)
//   // expect error: lib.zell(2,3): message (each error in order, mount folder cut)
//   // expect warning: lib.zell(2,3): message
//   // expect failed: lib.zell              (the modules marked failed)
#include <gtest/gtest.h>
#include <physfs.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "zell/parser.h"
#include "zell/translator.h"

namespace {

namespace fs = std::filesystem;

struct Expectations {
  std::string modules, errors, failed;
};

void add_word(std::string* list, const std::string& word, const char* sep) {
  *list += (list->empty() ? "" : sep) + word;
}

Expectations read_expectations(const fs::path& main) {
  Expectations e;
  std::ifstream in(main);
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find("// expect ");
    if (at == std::string::npos) continue;
    std::string rest = line.substr(at + 10);
    if (rest.compare(0, 9, "modules: ") == 0) add_word(&e.modules, rest.substr(9), " ");
    else if (rest.compare(0, 8, "failed: ") == 0) add_word(&e.failed, rest.substr(8), " ");
    else add_word(&e.errors, rest, "\n");
  }
  return e;
}

std::string path_of(ZellSymbols& s, int i) {
  return std::string(s.module(i).path.chars, size_t(s.module(i).path.length));
}

void run_case(const fs::path& dir) {
  std::string mount = dir.string() + "/";
  ASSERT_TRUE(PHYSFS_mount(mount.c_str(), nullptr, 0));
  Expectations want = read_expectations(dir / "main.zell");
  Expectations got;
  ZellSymbols s([&](int level, const char* text) {
    std::string t = text;
    if (t.compare(0, mount.size(), mount) == 0) t = t.substr(mount.size());
    const char* prefix = level == 2 ? "ERROR: " : "WARNING: ";
    if (size_t at = t.find(prefix); at != std::string::npos) t.erase(at, strlen(prefix));
    add_word(&got.errors, (level == 2 ? "error: " : "warning: ") + t, "\n");
  });
  s.addSourceFile("main.zell");
  Parser parser;
  bool ok = parser.parse(&s);
  if (ok) {
    Translator translator;
    ok = translator.translate(&s);
  }
  for (int i = 1; i < s.modules.count(); i++) {
    add_word(&got.modules, path_of(s, i), " ");
    if (s.module(i).failed) add_word(&got.failed, path_of(s, i), " ");
  }
  EXPECT_EQ(got.modules, want.modules);
  EXPECT_EQ(got.errors, want.errors);
  EXPECT_EQ(got.failed, want.failed);
  EXPECT_EQ(ok, want.errors.find("error: ") == std::string::npos);
  PHYSFS_unmount(mount.c_str());
}

TEST(ZellScripts, EveryCase) {
  if (!PHYSFS_isInit()) {
    ASSERT_TRUE(PHYSFS_init(nullptr));
  }
  int cases = 0;
  for (const auto& feature : fs::directory_iterator(ZELL_SCRIPT_TESTS)) {
    for (const auto& c : fs::directory_iterator(feature.path())) {
      if (!fs::exists(c.path() / "main.zell")) continue;
      SCOPED_TRACE(c.path().string());
      run_case(c.path());
      cases++;
    }
  }
  EXPECT_GE(cases, 9);
}

}  // namespace
