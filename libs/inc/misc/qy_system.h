// Dynamic libraries, opening a document and peeking at a pipe.
#pragma once

#include <cstdio>

using LibraryHandle = void*;

// Null on failure.
LibraryHandle load_library(const char* file);
// Null when the name is missing.
void* get_library_proc(LibraryHandle lib, const char* name);
bool free_library(LibraryHandle lib);
// Why the last load or lookup failed, or "" when nothing failed since.
const char* library_error();

// Opens `file` with the desktop's handler (xdg-open) without waiting for it. The
// file is passed as one argument and no shell sees it; `directory` (may be null)
// is the handler's working folder. `operation` and `parameters` have no meaning
// for the desktop opener and are ignored. The result is ignored, as callers expect.
void shell_execute(const char* operation, const char* file, const char* parameters, const char* directory);

// Bytes waiting behind a stream; 0 for a null stream, 1 when they cannot be counted.
int stdin_bytes_available(FILE* stream);
