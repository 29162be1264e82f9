// The language reference in libs/zell/README.md promises that every example
// compiles and runs in a generator: its code blocks, put together into one
// generator, run without a warning or an error.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "misc/qy_log.h"
#include "mtask/multiTask.h"
#include "squirrelFixture.h"

namespace {

const std::string README = std::string(DATA_DIR) + "/../libs/zell/README.md";

std::string read_text(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// The reference's indented code blocks, in order. A block that opens with
// `import` holds top-level declarations up to its first blank line; every
// other line belongs in a function body.
std::string readme_generator() {
  std::string text = read_text(README);
  std::istringstream in(text.substr(text.find("## The language")));
  std::string top, body, line;
  bool inBlock = false, topLevel = false;
  while (std::getline(in, line)) {
    if (line.rfind("    ", 0) != 0) {
      if (!line.empty()) inBlock = false;
      if (line.empty() && inBlock) topLevel = false;
      continue;
    }
    if (!inBlock) topLevel = line.rfind("    import", 0) == 0;
    inBlock = true;
    (topLevel ? top : body) += line.substr(4) + "\n";
  }
  return top + "function main(table p) {\n" + body + "}\n";
}

class ZellReadme : public SquirrelFixture {
 protected:
  static void SetUpTestSuite() {
    if (task_current.num == 0) init_multi_task(1);
  }
};

TEST_F(ZellReadme, ExamplesCompileAndRunInAGenerator) {
  std::string source = readme_generator();
  ASSERT_NE(source.find("VoxelGrowth"), std::string::npos) << "no examples read from " << README;
  std::filesystem::create_directories(dir / "pcgen");
  std::filesystem::copy(std::string(DATA_DIR) + "/pclib", dir / "pclib");
  std::ofstream(dir / "pcgen" / "readme.zell") << source;
  for (const char* inViewer : {"true", "false"}) {
    SCOPED_TRACE(inViewer);
    const int logStart = debug_log_text.num;
    std::string error;
    sqbind::SqObject status = run(std::string("local id = add_generator_task(\"pcgen/readme\", {inViewer = ") + inViewer +
                                      "}); wait_for_generators([id]); local s = get_generator_task_status(id); "
                                      "remove_generator_task(id); return s",
                                  &error);
    ASSERT_EQ(error, "");
    SQInteger value = 0;
    sq_pushobject(vm, status.obj);
    sq_getinteger(vm, -1, &value);
    sq_pop(vm, 1);
    EXPECT_EQ(value, 1);
    const std::string log(debug_log_text.data + logStart, size_t(debug_log_text.num - logStart));
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  }
}

}  // namespace
