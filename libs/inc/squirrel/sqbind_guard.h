// Script instances whose native object lives inside something the native side
// moves or frees on its own schedule: a component in a world state's pool, a
// component of a builder. Each such instance is registered under that owner
// when it is pushed; when the owner changes, every instance registered under it
// is detached, so a script that kept one gets a script error naming its class
// instead of reading freed memory.
//
// The registry holds one reference to each instance until it is detached or the
// script drops its own; detaching uses the instance's VM, so it must not run
// while another thread runs a script in that VM.
#pragma once

#include "squirrel.h"

namespace sqbind {

// Cuts the instance at stack slot `idx` off its native object.
using DetachFunc = void (*)(SQVM* vm, SQInteger idx);

// Clears the instance's user pointer and marks it: later method calls raise the
// detached error instead of the invalid-'this' one.
void clear_instance_up(SQVM* vm, SQInteger idx);
// Whether the value at `idx` is an instance that clear_instance_up detached.
bool is_detached(SQVM* vm, SQInteger idx);

// Registers the instance at `idx` (anything else is ignored) under `owner`.
void guard_instance(SQVM* vm, SQInteger idx, const void* owner, DetachFunc detach = &clear_instance_up);
// Detaches and unregisters every instance registered under `owner`.
void detach_instances(const void* owner);
// Unregisters every instance of the VM without detaching it (the VM is closing).
void forget_instances(SQVM* vm);
// The instances registered now, for tests.
int guarded_instance_count();

}  // namespace sqbind
