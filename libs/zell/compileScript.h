// The one entry through which a host compiles Zell source: parse, semantic
// pass and back end over a filled compile context.
#pragma once

class ZellSymbols;
struct ZellCode;

// The compiled program, owned by the caller, or null when the context is null
// or any error was counted (the diagnostics went through the context's
// message callback, which keeps the error count). Warnings never stop it.
ZellCode* compile_script(ZellSymbols* symbols);
