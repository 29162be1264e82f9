// A script table in a VM of its own, filled by the test.
#pragma once

#include "zell/runtime/zellString.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"

struct TestTable {
  ZellVM* vm = ZellVM::create(nullptr);
  ZellTable* table = vm->newTable(0);

  TestTable() { table->addRef(); }
  ~TestTable() {
    table->delRef();
    vm->destroy();
  }
  void num(const char* key, float v) { table->create(key, ZellDynamic::fromFloat(v)); }
  void integer(const char* key, int v) { table->create(key, ZellDynamic::fromInt(v)); }
  void flag(const char* key, bool v) { table->create(key, ZellDynamic::fromBool(v)); }
  void str(const char* key, const char* v) { table->create(key, ZellDynamic(v, vm)); }
};
