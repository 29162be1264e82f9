// The non-template core of the script binding: opening VMs with the engine's
// print and error handlers, loading script files, the binding's error type, and
// registering native classes and instances.
//
// Every failure that native code must see is a thrown SquirrelError. Inside a
// script call the VM catches it at the native-call boundary and raises the script
// error "Exception in native function %p" instead, so a getter may throw from any
// depth of a bound function.
#pragma once

#include <cstdarg>
#include <exception>

#include "squirrel.h"

namespace sqbind {

class SqObject;

// Thrown by value, caught by reference. The text is not owned: it is a literal of
// the binding or the characters of the VM's last error. The SQVM* constructor
// holds that error in the VM's registry, so the text outlives a newer last error
// until the next error built from the same VM (or the VM's close); the stack is
// left as it was.
struct SquirrelError {
  const char* msg;

  explicit SquirrelError(const char* message) : msg(message) {}
  explicit SquirrelError(SQVM* vm);
};

// Puts the VM's stack back to its height at construction when the scope is
// left by an exception. Every binding operation that can throw holds one: a
// host that fails outside any native call (reloading a script, say) would
// otherwise keep what the operation had pushed.
class StackOnThrow {
 public:
  explicit StackOnThrow(SQVM* vm) : vm(vm), top(sq_gettop(vm)), unwinding(std::uncaught_exceptions()) {}
  ~StackOnThrow() {
    if (std::uncaught_exceptions() > unwinding) sq_settop(vm, top);
  }
  StackOnThrow(const StackOnThrow&) = delete;
  StackOnThrow& operator=(const StackOnThrow&) = delete;

 private:
  SQVM* vm;
  SQInteger top;
  int unwinding;
};

// Every VM of the program is opened here, with an initial stack of 1024 slots.
SQVM* create_vm(int initialStackSize);
void close_vm(SQVM* vm);  // null does nothing; collects garbage before closing
// The compile-error and run-time error handlers on an existing VM.
void set_error_handlers(SQVM* vm);

// On success the compiled function is left on the stack top.
bool compile_buffer(SQVM* vm, const void* text, int size, const char* sourceName);
// Paths in the virtual file system. Failures are reported by the result; an
// unreadable file is also logged and becomes the VM's last error.
bool compile_file(SQVM* vm, const char* path);
// Compiles and runs the file with the root table as `this`; the stack is left as it was.
bool do_file(SQVM* vm, const char* path);
// The same through the C runtime's files, with a native path.
bool compile_file_std(SQVM* vm, const char* path);
bool do_file_std(SQVM* vm, const char* path);

// The VM's print and error function: the formatted text goes to the log unchanged.
void print_func(SQVM* vm, const char* format, ...) __attribute__((format(printf, 2, 3)));
void compiler_error(SQVM* vm, const char* message, const char* sourceName, SQInteger line, SQInteger column);
// The VM's run-time error handler (a native function); prints the call stack.
SQInteger error_handler(SQVM* vm);
// CALLSTACK and LOCALS of the running calls, through the VM's print function
// or through pf.
void print_call_stack(SQVM* vm, const char* errorText);
void print_call_stack(SQVM* vm, const char* errorText, SQPRINTFUNCTION pf);

// Registers root[name] = registry[tag] = the class (reused when root[name]
// exists). Failures are fatal. The stack is as it was at entry.
SqObject create_class(SQVM* vm, const char* name, const char* baseName, void* typeTag);
// For a bound constructor: attaches `object` to the instance in stack slot 1.
bool init_instance(void* object, SQVM* vm, SQRELEASEHOOK hook);
// Pushes a new instance of the class registered under `typeTag` holding `object`
// (its script constructor does not run); null pushes null. Throws on failure with
// the stack height restored.
bool push_instance(SQVM* vm, void* object, void* typeTag, const char* className, SQRELEASEHOOK hook);
// Logs what the value at `idx` is, before a failed instance lookup is reported.
void dump_get_instance_error(SQVM* vm, int idx);

}  // namespace sqbind
