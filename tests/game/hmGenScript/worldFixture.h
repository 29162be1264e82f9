// A gameplay mode in a scratch folder: the test writes "gen/main.nut",
// "gen/palettes.csv" and other files, opens the mode with init_world_script
// over a fresh terrain block, and reads the error bar and the log.
#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "gameplayModes.h"
#include "misc/qy_log.h"
#include "misc/qy_messages.h"
#include "physfsScratch.h"
#include "terrainBlock.h"
#include "worldScriptHost.h"

class WorldScriptTest : public PhysfsScratch {
 protected:
  TerrainBlock terrain;
  int logStart = 0;

  static constexpr const char* plain_info = "game_mode_info <- { title = \"Test\" }\n";
  static constexpr const char* plain_palettes = "name,ground\nmeadow,0x10\n";

  void SetUp() override {
    PhysfsScratch::SetUp();
    init_scratch_vm();
    set_error_message(nullptr);
    std::lock_guard lock(debug_log_mutex);
    logStart = debug_log_text.num;
  }
  void TearDown() override {
    close_world_script();
    close_scratch_vm();
    set_error_message(nullptr);
    PhysfsScratch::TearDown();
  }

  void writeFile(const std::string& rel, const std::string& text) {
    std::filesystem::path p = dir / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // Writes the mode's files and switches to it.
  void openMode(const std::string& mainNut, const std::string& palettes = plain_palettes) {
    writeFile("gen/main.nut", mainNut);
    writeFile("gen/palettes.csv", palettes);
    init_world_script("test");
  }

  SQVM* vm() const { return world_script_host.getVM(); }

  std::string errorBar() {
    std::lock_guard lock(error_message_mutex);
    return error_message_text.num ? std::string(error_message_text.data) : std::string();
  }
  void clearLog() {
    std::lock_guard lock(debug_log_mutex);
    logStart = debug_log_text.num;
  }
  std::string logged() {
    std::lock_guard lock(debug_log_mutex);
    return std::string(debug_log_text.data + logStart, size_t(debug_log_text.num - logStart));
  }

  // Runs src in the world VM; the value it returns, or null after an error
  // whose text goes to `error`.
  sqbind::SqObject run(const std::string& src, std::string* error = nullptr) {
    sqbind::SqObject result;
    SQInteger top = sq_gettop(vm());
    if (!sqbind::compile_buffer(vm(), src.data(), int(src.size()), "snippet")) {
      if (error) *error = "compile error";
      return result;
    }
    sq_pushroottable(vm());
    if (SQ_SUCCEEDED(sq_call(vm(), 1, SQTrue, SQTrue))) {
      result = sqbind::SqObject(vm(), -1);
    } else if (error) {
      sq_getlasterror(vm());
      const char* s = "";
      sq_tostring(vm(), -1);
      sq_getstring(vm(), -1, &s);
      *error = s;
    }
    sq_settop(vm(), top);
    return result;
  }
  template <class T>
  T eval(const std::string& expr) {
    std::string error;
    sqbind::SqObject r = run("return " + expr, &error);
    EXPECT_EQ(error, "") << expr;
    return sqbind::fromObject<T>(vm(), r);
  }
};
