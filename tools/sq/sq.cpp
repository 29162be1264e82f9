// Command-line runner: compiles the file, passes the remaining arguments as
// varargs and exits non-zero on a compile error or an uncaught error (printed,
// with its call stack, on standard error).
#include <cstdarg>
#include <cstdio>
#include <string>

#include "sqstdaux.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "squirrel.h"

static void print_out(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stdout, fmt, ap);
  va_end(ap);
}

static void print_err(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
}

static bool read_file(const char* path, std::string& out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
  fclose(f);
  return true;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: sq file.nut [args...]\n");
    return 2;
  }
  std::string src;
  if (!read_file(argv[1], src)) {
    fprintf(stderr, "sq: cannot read '%s'\n", argv[1]);
    return 2;
  }
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, print_out, print_err);
  // Compile and runtime errors are reported through print_err, which keeps them off standard
  // output.
  sqstd_seterrorhandlers(v);
  // The libraries register into the table on top of the stack, so the root table must stay there
  // until both are done.
  sq_pushroottable(v);
  sqstd_register_mathlib(v);
  sqstd_register_stringlib(v);
  sq_pop(v, 1);
  int rc = 0;
  // On success the compiled closure stays on the stack, beneath the arguments pushed next.
  if (SQ_FAILED(sq_compilebuffer(v, src.data(), SQInteger(src.size()), argv[1], SQTrue))) {
    const SQChar* err;
    sq_getlasterror(v);
    if (SQ_SUCCEEDED(sq_getstring(v, -1, &err))) fprintf(stderr, "Error [%s]\n", err);
    rc = 1;
  } else {
    sq_pushroottable(v);
    for (int i = 2; i < argc; i++) sq_pushstring(v, argv[i], -1);
    // The count includes the root table, which becomes the script's "this": for "sq a.nut x y"
    // argc is 4 and 3 values are passed. The call removes them but leaves the closure, hence the
    // pop.
    if (SQ_FAILED(sq_call(v, argc - 1, SQFalse, SQTrue))) rc = 1;
    sq_pop(v, 1);
  }
  fflush(stdout);
  sq_close(v);
  return rc;
}
