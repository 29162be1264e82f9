// The shipped sample generators and their shared modules together use the
// whole generator API: every class, method, field, function and constant a
// run declares, the built-in library aside, occurs in their sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "generatorTask.h"
#include "zell/ast.h"
#include "zell/symbols.h"

namespace {

std::string name_of(NameSlice n) { return std::string(n.chars, size_t(n.length)); }

// Every top-level declaration name; for native classes also ".method(" and ".field".
std::set<std::string> declared(ZellSymbols& symbols) {
  std::set<std::string> names;
  for (AstNode* item : symbols.module(ZellSymbols::EXTERN_MODULE).body->items) {
    if (auto* c = ast_as<AstConst>(item)) names.insert(name_of(c->name));
    if (auto* f = ast_as<AstFunc>(item)) names.insert(name_of(f->name));
    auto* cls = ast_as<AstClass>(item);
    if (!cls || cls == symbols.arrayClass) continue;
    names.insert(name_of(cls->name));
    for (AstField* field : cls->fields) names.insert("." + name_of(field->name));
    for (AstFunc* m : cls->methods)
      if (name_of(m->name) != "constructor") names.insert("." + name_of(m->name) + "(");
  }
  return names;
}

bool is_word_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// name as a whole word (a member name needs only its leading dot).
bool occurs(const std::string& text, const std::string& name) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const size_t end = at + name.size();
    const bool startOk = name[0] == '.' || at == 0 || !is_word_char(text[at - 1]);
    const bool endOk = name.back() == '(' || end == text.size() || !is_word_char(text[end]);
    if (startOk && endOk) return true;
  }
  return false;
}

TEST(SampleGenerators, UseEveryNameARunDeclares) {
  std::string sources;
  for (const char* folder : {"/pcgen", "/pclib"})
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::string(DATA_DIR) + folder))
      if (e.path().extension() == ".zell") {
        std::ostringstream text;
        text << std::ifstream(e.path()).rdbuf();
        sources += text.str() + "\n";
      }
  ZellSymbols run([](int, const char*) {}), library([](int, const char*) {});
  declare_generator_natives(run, false);
  library.addStdLib();
  std::set<std::string> names = declared(run);
  for (const std::string& name : declared(library)) names.erase(name);
  // 12 classes, 16 methods, 13 field names (the two point classes share 8), 6 functions, 2 constants.
  EXPECT_EQ(names.size(), 12u + 16u + 13u + 6u + 2u);
  for (const char* spot : {"VoxelGrowthPoint", ".glow", ".paintCapsule(", "IN_VIEWER", "rndi", "DEFAULT_PCLOUD_BRUSH_NAME"})
    EXPECT_EQ(names.count(spot), 1u) << spot;
  for (const std::string& name : names) EXPECT_TRUE(occurs(sources, name)) << name;
}

// The check itself: whole words only, and members after a dot.
TEST(SampleGenerators, NamesOccurAsWholeWords) {
  const std::string text = "g.grow(1.0) rndif q.glow frnd()";
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{".grow(", true}, {".glow", true}, {"frnd", true}, {"rndi", false}, {".gro", false}, {".glow(", false}};
  for (const Case& c : cases) EXPECT_EQ(occurs(text, c.name), c.found) << c.name;
}

}  // namespace
