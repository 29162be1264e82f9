// A world-script VM with the float mask and the terrain natives bound over a fresh terrain block, and
// running snippets of script in it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hmapMask.h"
#include "physfsScratch.h"
#include "squirrel/sqbind_vec4f.h"
#include "terrainBlock.h"
#include "terrainMasks.h"

// The error handler reads the failing script through the file system.
class HmapScriptTest : public PhysfsScratch {
 protected:
  TerrainBlock terrain;
  SQVM* vm = nullptr;

  void SetUp() override {
    PhysfsScratch::SetUp();
    vm = sqbind::create_vm(1024);
    bind_vec4f(vm);
    SqColorRamp::bind(vm);
    SqFloatRamp::bind(vm);
    bind_hmapmask(vm);
    bind_terrain_masks(vm);
  }
  void TearDown() override {
    held.clear();
    sqbind::close_vm(vm);
    PhysfsScratch::TearDown();
  }

  // The value the snippet returns; an error fails the test and gives null.
  sqbind::SqObject eval(const std::string& src) {
    std::string error;
    sqbind::SqObject r = run(src, error);
    EXPECT_EQ(error, "") << src;
    return r;
  }
  // The text of the error the snippet raises; empty when it raises none.
  std::string failure(const std::string& src) {
    std::string error;
    run(src, error);
    return error;
  }
  // The mask the snippet returns, kept alive until the test ends.
  HmapMask* mask(const std::string& src) {
    held.push_back(eval(src));
    return sqbind::fromObject<HmapMask*>(vm, held.back());
  }

 private:
  std::vector<sqbind::SqObject> held;

  sqbind::SqObject run(const std::string& src, std::string& error) {
    sqbind::SqObject result;
    if (!sqbind::compile_buffer(vm, src.data(), int(src.size()), "test")) {
      error = "compile error";
      return result;
    }
    sq_pushroottable(vm);
    if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQTrue))) {
      sq_getlasterror(vm);
      const char* s = "";
      sq_tostring(vm, -1);
      sq_getstring(vm, -1, &s);
      error = s;
      sq_pop(vm, 3);
      return result;
    }
    result = sqbind::SqObject(vm, -1);
    sq_pop(vm, 2);
    return result;
  }
};
