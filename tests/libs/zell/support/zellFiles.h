// Test support: a scratch folder mounted as the virtual file system, and a
// compile context that records its diagnostics with the folder's native path
// cut off, so expectations read "main.zell(3,5): ERROR: ...".
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zell/symbols.h"

class ZellFiles {
 public:
  std::filesystem::path dir;

  ZellFiles();
  ~ZellFiles();
  void write(const std::string& path, const std::string& text) const;
  void makeDir(const std::string& path) const;
  // The mount folder as it starts every native path, with its separator.
  std::string prefix() const { return dir.string() + "/"; }
};

struct ZellDiagnostics {
  std::vector<std::string> lines;  // "<level>|<text without the mount folder>"
  std::string joined() const;
};

// A context whose messages go to `diags`, with the mount prefix removed.
std::unique_ptr<ZellSymbols> make_symbols(const ZellFiles& files, ZellDiagnostics* diags);

// One module "main.zell" with the given text, parsed alone.
struct ParsedSource {
  ZellFiles files;
  ZellDiagnostics diags;
  std::unique_ptr<ZellSymbols> symbols;
  bool ok = false;
  AstSeq* body = nullptr;
  bool failed() const { return symbols->module(1).failed != 0; }
};
// `natives` registers into the context before the parse.
std::unique_ptr<ParsedSource> parse_source(const std::string& text,
                                           const std::function<void(ZellSymbols&)>& natives = {});

// The same, then the semantic pass when the parse succeeded.
std::unique_ptr<ParsedSource> translate_source(const std::string& text,
                                               const std::function<void(ZellSymbols&)>& natives = {});
