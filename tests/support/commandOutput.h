// What a shell command writes to its standard output, and whether it ended 0.
#pragma once

#include <cstdio>
#include <string>

struct CommandOutput {
  std::string text;
  bool ok = false;
};

inline CommandOutput command_output(const std::string& command) {
  CommandOutput out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.text.append(buf, n);
  out.ok = pclose(p) == 0;
  return out;
}
