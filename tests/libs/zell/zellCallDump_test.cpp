// The IR of call sequences as the dump prints it: a variadic native call, an
// instantiation with its constructor, a method call through the class
// descriptor's slot and a call of a dynamic value. Only the instructions of
// the sequences are compared (positions and arithmetic are left out).
#include <gtest/gtest.h>
#include <physfs.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "misc/qy_log.h"
#include "support/hostNatives.h"
#include "zell/compileScript.h"
#include "zell/runtime/zellCode.h"
#include "zell/symbols.h"
#include "zell/zellDebug.h"

namespace {

// Every function's dump in the log, compiled from the case folder.
std::string dump_case(const char* folder) {
  if (!PHYSFS_isInit()) PHYSFS_init(nullptr);
  std::string mount = std::string(ZELL_PROGRAM_TESTS) + "/" + folder + "/";
  EXPECT_TRUE(PHYSFS_mount(mount.c_str(), nullptr, 0));
  ZellSymbols s([](int, const char*) {});
  register_host_natives(s);
  s.addSourceFile("main.zell");
  const int mark = debug_log_text.num;
  zell_debug.dumpIR = true;
  std::unique_ptr<ZellCode> code(compile_script(&s));
  zell_debug.dumpIR = false;
  PHYSFS_unmount(mount.c_str());
  EXPECT_TRUE(code);
  return std::string(debug_log_text.data + mark, size_t(debug_log_text.num - mark));
}

// The call-sequence instructions of one function's dump, one per line,
// without their indices.
std::string call_ops(const std::string& log, const std::string& name) {
  static const std::regex op(" +[0-9]+  ((VARG|STD|PREP|PSHI|PSHA|PSHF|PSHD|PASI|PASA|PASV|CALL|CALN|GETI|GETV|DARG|DRET|"
                             "DRAW|DISP|CIS|THRW|CLBL|LDI|ANDI)\\b.*)");
  size_t at = log.find("=== FUNC " + name + ":");
  size_t end = log.find("=== FUNC", at + 1);
  std::istringstream in(log.substr(at, end == std::string::npos ? std::string::npos : end - at));
  std::string out;
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, m, op)) out += m[1].str() + "\n";
  return out;
}

TEST(ZellCallDump, CallSequences) {
  const std::string log = dump_case("calls/dumps");
  const struct {
    const char* function;
    const char* ops;
  } cases[] = {
      // The extras in an array of dynamic values, its address and count in
      // the last two registers, released after the call.
      {"varargs",
       "GETI v0, 1\nGETI v4, 2\nCLBL v5, #@\nVARG v12, 2\nSTD  [v12+0], v8\nSTD  [v12+8], v10\nPREP\n"
       "PASI v6, 1\nPASI v12, 2\nPASI v11, 3\nCALL v5, 0\nGETI v13, 0\nDARG\n"},
      // The class's creation entry, then its constructor with the instance as `this`.
      {"make",
       "GETI v0, 1\nGETI v4, 2\nCLBL v6, #@\nPREP\nPASI v0, 1\nCALN v6, 0\nGETI v7, 0\nCLBL v8, #@\nPREP\n"
       "PASI v7, 1\nPASI v9, 2\nCALL v8, 0\n"},
      // The method's descriptor from slot 0 of the object's class descriptor,
      // once the object is known not to be null.
      {"method",
       "GETI v0, 1\nGETI v4, 2\nGETI v5, 3\nTHRW \"indexing a null instance\"\nLDI  v7, [v6+4]\nANDI v9, v7, v8\nLDI  v10, [v9+28]\nPREP\n"
       "PASI v6, 1\nPASI v11, 2\nCALL v10, 0\nGETI v12, 0\n"},
      // The argument copies, count, VM, a null `this` and the result area
      // stored, then the dispatch thunk of the callee.
      {"dynamicCall",
       "GETI v3, 1\nGETI v0, 2\nGETI v4, 3\nGETI v5, 4\nCIS  v6, 00002000h\n"
       "THRW \"invalid dynamic type for callable\"\nPSHD v8\nPSHI v9\nPSHI v0\nPSHI v10\nDRET v11\n"
       "PSHA v11\nDRAW v12, v6\nDISP v12, 1\nSTD  [v3+0], v11\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    std::string ops = std::regex_replace(call_ops(log, c.function), std::regex("#[0-9]+"), "#@");
    EXPECT_EQ(ops, c.ops);
  }
}

}  // namespace
