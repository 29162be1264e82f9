// Expectations written in a test script's comments, and the echo() native that
// feeds them:
//   // expect: TEXT                 one line passed to echo(), in order
//   // expect runtime error: TEXT   the start of the uncaught error it ends with
//   // expect log: TEXT             text the log received while it ran
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "squirrel.h"

namespace script_expect {

inline std::string echoed;

inline SQInteger echo(SQVM* vm) {
  const char* s = "";
  sq_tostring(vm, 2);
  sq_getstring(vm, -1, &s);
  echoed += s;
  echoed += '\n';
  return 0;
}

struct Expectation {
  std::vector<std::string> lines, logged;
  std::string runtimeError;
};

inline Expectation parse_expectations(const std::string& src) {
  Expectation e;
  std::istringstream in(src);
  std::string line;
  const std::string out = "// expect: ", rt = "// expect runtime error: ", log = "// expect log: ";
  while (std::getline(in, line)) {
    size_t p;
    if ((p = line.find(out)) != std::string::npos) e.lines.push_back(line.substr(p + out.size()));
    else if ((p = line.find(rt)) != std::string::npos) e.runtimeError = line.substr(p + rt.size());
    else if ((p = line.find(log)) != std::string::npos) e.logged.push_back(line.substr(p + log.size()));
  }
  return e;
}

inline std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> lines;
  std::istringstream in(s);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace script_expect
