// Opening and closing VMs with the engine's handlers, and loading script files
// from the virtual file system or from native files.
#include <physfs.h>

#include <cstdio>

#include "misc/qy_heap.h"
#include "misc/qy_log.h"
#include "squirrel/sqbind_core.h"
#include "squirrel/sqbind_guard.h"

namespace sqbind {

SQVM* create_vm(int initialStackSize) {
  SQVM* vm = sq_open(initialStackSize);
  sq_setprintfunc(vm, print_func, print_func);
  set_error_handlers(vm);
  return vm;
}

void close_vm(SQVM* vm) {
  if (!vm) return;
  forget_instances(vm);
  sq_collectgarbage(vm);
  sq_close(vm);
}

void set_error_handlers(SQVM* vm) {
  sq_setcompilererrorhandler(vm, compiler_error);
  sq_newclosure(vm, error_handler, 0);
  sq_seterrorhandler(vm);
}

void print_func(SQVM*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vdebug(format, args);
  va_end(args);
  debug_flush();
}

void compiler_error(SQVM* vm, const char* message, const char* sourceName, SQInteger line, SQInteger column) {
  if (SQPRINTFUNCTION pf = sq_getprintfunc(vm))
    pf(vm, "%s(%d,%d): error: %s\n", sourceName, int(line), int(column), message);
}

SQInteger error_handler(SQVM* vm) {
  if (!sq_getprintfunc(vm)) return 0;
  if (sq_gettop(vm) >= 1) {
    const char* text = nullptr;
    if (sq_gettop(vm) < 2 || SQ_FAILED(sq_getstring(vm, 2, &text))) text = "unknown";
    print_call_stack(vm, text);
  }
  return 0;
}

bool compile_buffer(SQVM* vm, const void* text, int size, const char* sourceName) {
  return SQ_SUCCEEDED(sq_compilebuffer(vm, static_cast<const char*>(text), size, sourceName, SQTrue));
}

namespace {

// Compiles a whole text already read into a heap block; frees the block.
bool compile_block(SQVM* vm, char* block, int size, const char* sourceName) {
  bool ok = compile_buffer(vm, block, size, sourceName);
  dlfree(block);
  return ok;
}

// Runs the compiled function on the stack top with the root table as `this`, then pops it.
bool run_compiled(SQVM* vm) {
  sq_pushroottable(vm);
  bool ok = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
  sq_poptop(vm);
  return ok;
}

// A missing or unreadable file is logged like a compile error and left as the
// VM's last error, so a caller that throws from the VM names the file.
bool unreadable_file(SQVM* vm, const char* path) {
  char text[320];
  snprintf(text, sizeof text, "can't read script file '%s'", path);
  if (SQPRINTFUNCTION pf = sq_getprintfunc(vm)) pf(vm, "%s: error: %s\n", path, text);
  sq_throwerror(vm, text);
  return false;
}

}  // namespace

bool compile_file(SQVM* vm, const char* path) {
  PHYSFS_File* f = PHYSFS_openRead(path);
  if (!f) return unreadable_file(vm, path);
  PHYSFS_sint64 len = PHYSFS_fileLength(f);
  char* block = len >= 0 && len < 0x7fffffff ? static_cast<char*>(dlmalloc(size_t(len) + 1)) : nullptr;
  if (!block || PHYSFS_readBytes(f, block, PHYSFS_uint64(len)) != len) {
    dlfree(block);
    PHYSFS_close(f);
    return unreadable_file(vm, path);
  }
  PHYSFS_close(f);
  return compile_block(vm, block, int(len), path);
}

bool compile_file_std(SQVM* vm, const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return unreadable_file(vm, path);
  long len = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  char* block = len >= 0 && len < 0x7fffffff ? static_cast<char*>(dlmalloc(size_t(len) + 1)) : nullptr;
  if (!block || fseek(f, 0, SEEK_SET) != 0 || fread(block, 1, size_t(len), f) != size_t(len)) {
    dlfree(block);
    fclose(f);
    return unreadable_file(vm, path);
  }
  fclose(f);
  return compile_block(vm, block, int(len), path);
}

bool do_file(SQVM* vm, const char* path) { return compile_file(vm, path) && run_compiled(vm); }

bool do_file_std(SQVM* vm, const char* path) { return compile_file_std(vm, path) && run_compiled(vm); }

}  // namespace sqbind
