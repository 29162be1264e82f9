// What the program benchmarks share: a source compiled through a scratch
// folder mounted in PhysicsFS, and the best of five timed runs.
#pragma once

#include <physfs.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "zell/compileScript.h"
#include "zell/symbols.h"
#include "zell/runtime/zellCode.h"

template <class F>
double best_ms(F&& f) {
  double best = 1e30;
  for (int r = 0; r < 5; r++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (ms < best) best = ms;
  }
  return best;
}

// Compiles source as "main.zell" after declare(symbols) adds the natives or the library.
template <class Declare>
std::unique_ptr<ZellCode> compile_bench_program(const char* name, const char* source, Declare&& declare) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / name;
  fs::create_directories(dir);
  std::ofstream(dir / "main.zell") << source;
  PHYSFS_init(nullptr);
  PHYSFS_mount(dir.c_str(), nullptr, 0);
  ZellSymbols s([](int, const char* text) { fprintf(stderr, "%s\n", text); });
  declare(s);
  s.addSourceFile("main.zell");
  std::unique_ptr<ZellCode> code(compile_script(&s));
  PHYSFS_unmount(dir.c_str());
  fs::remove_all(dir);
  return code;
}
