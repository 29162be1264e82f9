// Built into the program only under LeakSanitizer. On a desktop SDL opens a
// D-Bus connection whose buffers libdbus keeps until the process ends, past
// the sanitizer's look at exit; the program's own leaks still show.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1\n"; }
