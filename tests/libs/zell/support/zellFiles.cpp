/*
 * Gives tests a real scratch folder mounted into PhysicsFS and runs one script text through the
 * front end. translate_source calls parse_source, which writes the text, builds the context, lets
 * the natives register, adds the source and parses; the semantic pass follows only on success.
 * Registration has to come before the parse. Messages land in the result's own diagnostics.
 */
#include "support/zellFiles.h"

#include <gtest/gtest.h>
#include <physfs.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "zell/parser.h"
#include "zell/translator.h"

namespace fs = std::filesystem;

ZellFiles::ZellFiles() {
  // The process id separates test programs running side by side, the counter separates objects
  // within one program.
  static std::atomic<int> serial{0};
  dir = fs::path(::testing::TempDir()) /
        ("zell_files_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
  fs::create_directories(dir);
  if (!PHYSFS_isInit()) PHYSFS_init(nullptr);
  // In front of the search path: the newest scratch folder is the one a test reads.
  PHYSFS_mount(prefix().c_str(), nullptr, 0);
}

ZellFiles::~ZellFiles() {
  PHYSFS_unmount(prefix().c_str());
  fs::remove_all(dir);
}

void ZellFiles::write(const std::string& path, const std::string& text) const {
  fs::create_directories((dir / path).parent_path());
  std::ofstream(dir / path, std::ios::binary) << text;
}

void ZellFiles::makeDir(const std::string& path) const { fs::create_directories(dir / path); }

std::string ZellDiagnostics::joined() const {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

std::unique_ptr<ZellSymbols> make_symbols(const ZellFiles& files, ZellDiagnostics* diags) {
  std::string prefix = files.prefix();
  return std::make_unique<ZellSymbols>([diags, prefix](int level, const char* text) {
    std::string t = text;
    // Only a match at position 0 is cut, so a message without a path passes unchanged.
    if (t.compare(0, prefix.size(), prefix) == 0) t = t.substr(prefix.size());
    diags->lines.push_back(std::to_string(level) + "|" + t);
  });
}

std::unique_ptr<ParsedSource> parse_source(const std::string& text,
                                           const std::function<void(ZellSymbols&)>& natives) {
  auto p = std::make_unique<ParsedSource>();
  p->files.write("main.zell", text);
  // The context keeps a pointer to diags inside the heap object, so returning the unique_ptr
  // leaves it valid.
  p->symbols = make_symbols(p->files, &p->diags);
  if (natives) natives(*p->symbols);
  p->symbols->addSourceFile("main.zell");
  Parser parser;
  p->ok = parser.parse(p->symbols.get());
  p->body = p->symbols->module(1).body;
  return p;
}

std::unique_ptr<ParsedSource> translate_source(const std::string& text,
                                               const std::function<void(ZellSymbols&)>& natives) {
  auto p = parse_source(text, natives);
  if (p->ok) {
    Translator t;
    p->ok = t.translate(p->symbols.get());
  }
  return p;
}
