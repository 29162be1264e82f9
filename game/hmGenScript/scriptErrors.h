// Script errors with formatted text. The binding keeps an error's text as a
// pointer, so the text lives in one buffer per thread (a VM runs on one
// thread at a time) until that thread's next formatted error.
#pragma once

// Logs the text and throws it as a SquirrelError.
[[noreturn]] void throw_script_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
