// Runs every script under scripts/ with the curve binding and checks its printed
// lines against its "// expect: TEXT" lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "animCurves/scalarCurve.h"
#include "squirrel/sqbind.h"

namespace {

std::string g_out;

// Serves as print and error function alike, so an error's text lands among the printed lines and
// fails the comparison. One call keeps at most 1023 characters.
void capture(HSQUIRRELVM, const SQChar* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  g_out += buf;
}

// An empty marker gives every line; otherwise only lines holding the marker count, from just after
// it: "x // expect: 3" gives "3".
std::vector<std::string> lines_after(const std::string& text, const std::string& marker) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (marker.empty()) lines.push_back(line);
    else if (size_t p = line.find(marker); p != std::string::npos) lines.push_back(line.substr(p + marker.size()));
  }
  return lines;
}

class CurveScript : public testing::TestWithParam<std::string> {
 protected:
  void TearDown() override { free_all_anim_curves(); }
};

TEST_P(CurveScript, PrintsItsExpectations) {
  std::ifstream f(GetParam(), std::ios::binary);
  std::string src((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  g_out.clear();
  SQVM* vm = sqbind::create_vm(1024);
  sq_setprintfunc(vm, capture, capture);
  ScalarCurve::bind(vm);
  ASSERT_TRUE(sqbind::compile_buffer(vm, src.data(), int(src.size()), GetParam().c_str()));
  // The root table is the call's one argument, `this`. The call pops it but leaves the compiled
  // closure, which `sq_poptop` removes.
  sq_pushroottable(vm);
  EXPECT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
  sq_poptop(vm);
  sqbind::close_vm(vm);
  EXPECT_EQ(lines_after(g_out, ""), lines_after(src, "// expect: "));
}

std::vector<std::string> scripts() {
  std::vector<std::string> files;
  for (auto& entry : std::filesystem::directory_iterator(CURVE_SCRIPTS_DIR))
    if (entry.path().extension() == ".nut") files.push_back(entry.path().string());
  // Directory order is unspecified; sorting keeps the order of the tests the same everywhere.
  std::sort(files.begin(), files.end());
  return files;
}

// GoogleTest takes only letters, digits and underscores here, and no name twice, so script file
// names must keep to that.
std::string test_name(const testing::TestParamInfo<std::string>& info) {
  return std::filesystem::path(info.param).stem().string();
}

INSTANTIATE_TEST_SUITE_P(Curves, CurveScript, testing::ValuesIn(scripts()), test_name);

}  // namespace
