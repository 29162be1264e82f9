// Call stacks: return addresses from the unwinder (through signal frames too) and
// their names, source files and lines from each loaded module's symbol table and
// debug information (libdw). The module list is read afresh for every formatting,
// so libraries loaded later (the game-logic module) are named without any
// registration. libdw is not thread-safe: one lock serialises the formatting.
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <link.h>
#include <unwind.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "misc/qy_crash.h"
#include "misc/qy_log.h"
#include "misc/qy_paths.h"
#include "misc/qy_textCursor.h"

namespace {

constexpr int CALL_STACK_TEXT_SIZE = 8192;
constexpr int SYMBOL_NAME_SIZE = 256;
// Limits the frames taken from the unwinder, counting those that are skipped later.
constexpr int MAX_WALK = 256;

// One buffer per thread: a formatted text lasts until the same thread formats another stack.
thread_local char call_stack_text[CALL_STACK_TEXT_SIZE];
// Recursive: a crash inside the formatting must reach its own report.
constinit std::recursive_mutex symbol_mutex;

const char* short_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Turns "../src/a.cpp" into "src/a.cpp"; an absolute path loses its first slash as well.
const char* skip_leading_separators(const char* file) {
  while (*file == '.' || *file == '/' || *file == '\\') file++;
  return file;
}

// A name that is not a mangled C++ one fails to demangle and is copied as it is. Longer names are
// cut to 255 characters. The demangler's result comes from malloc and is freed here, null
// included.
void demangle(const char* name, char (&out)[SYMBOL_NAME_SIZE]) {
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  snprintf(out, sizeof out, "%s", status == 0 && plain ? plain : name);
  free(plain);
}

// The entry for one address. Callers' entries are return addresses, so they are
// looked up one byte back, inside the call instruction; the first entry may be
// the exact faulting instruction and is looked up as it is.
void format_frame(TextCursor& out, Dwfl* dwfl, intptr_t address, bool returnAddress) {
  out.appendf("  %p", reinterpret_cast<void*>(address));
  Dwarf_Addr at = Dwarf_Addr(address) - (returnAddress ? 1 : 0);
  // Without a symbol session, or for an address outside the known modules, the entry is just the
  // address and the unknown mark.
  Dwfl_Module* mod = dwfl ? dwfl_addrmodule(dwfl, at) : nullptr;
  if (!mod) {
    out.appendf(" --unknown--\n");
    return;
  }
  const char* modName = dwfl_module_info(mod, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (modName) out.appendf(" %s!", short_name(modName));
  GElf_Off offset = 0;
  GElf_Sym sym;
  const char* symName = dwfl_module_addrinfo(mod, at, &offset, &sym, nullptr, nullptr, nullptr);
  // Adds back the byte taken off for the lookup: a return address 5 bytes into a function is
  // looked up at 4 and shown as +5.
  unsigned symOffset = unsigned(offset) + (returnAddress ? 1 : 0);
  Dwarf_Addr lineAddr = 0;
  int lineNo = 0, column = 0;
  Dwfl_Line* line = dwfl_module_getsrc(mod, at);
  const char* file = line ? dwfl_lineinfo(line, &lineAddr, &lineNo, &column, nullptr, nullptr) : nullptr;
  // Counted from the unadjusted address. It means something only if a line was found, and it is
  // printed only with a file.
  int lineOffset = int(Dwarf_Addr(address) - lineAddr);
  char name[SYMBOL_NAME_SIZE];
  if (symName) demangle(symName, name);
  if (symName && file)
    out.appendf(" %s  +%u/%u\n      %s(%d)    +%d", name, symOffset, unsigned(sym.st_size),
                skip_leading_separators(file), lineNo, lineOffset);
  else if (symName)
    out.appendf(" %s  +%u/%u", name, symOffset, unsigned(sym.st_size));
  else if (file)
    out.appendf("    File=%s\n in Line=%d,Col=%d", file, lineNo, lineOffset);
  else
    out.appendf(" --unknown--");
  out.appendf("\n");
}

// The caller ends the session with dwfl_end. Null means no symbols could be opened, and the
// formatting then goes on with bare addresses.
Dwfl* open_process_symbols() {
  // Static because the session keeps a pointer to the table.
  static const Dwfl_Callbacks callbacks = {
      .find_elf = dwfl_linux_proc_find_elf,
      .find_debuginfo = dwfl_standard_find_debuginfo,
      .section_address = nullptr,
      .debuginfo_path = nullptr,
  };
  Dwfl* dwfl = dwfl_begin(&callbacks);
  if (!dwfl) return nullptr;
  // Reports the modules mapped into this process now; on failure the half-built session is ended
  // here.
  if (dwfl_linux_proc_report(dwfl, getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
    dwfl_end(dwfl);
    return nullptr;
  }
  return dwfl;
}

// Carries the name into dl_iterate_phdr's callback and the answer back out.
struct ModuleQuery {
  const char* name;
  uintptr_t base;
  uintptr_t size;
  bool found;
};

// Returning 0 goes on to the next module, returning 1 ends the iteration, so the first match wins.
int match_module(dl_phdr_info* info, size_t, void* data) {
  auto* q = static_cast<ModuleQuery*>(data);
  char exe[PathString::bufSize()];
  const char* path = info->dlpi_name;
  // The main program is listed with an empty name, so its own file name is looked up instead.
  if (!path[0]) path = get_exe_filename(exe, sizeof exe) ? exe : "";
  // The name may be a full path or just the file name, and case does not matter.
  if (strcasecmp(q->name, path) != 0 && strcasecmp(q->name, short_name(path)) != 0) return 0;
  // The module spans its lowest to its highest loaded byte: segments at 0 to 0x1000 and 0x2000 to
  // 0x3500 give a size of 0x3500, gaps included.
  uintptr_t lo = UINTPTR_MAX, hi = 0;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    lo = std::min<uintptr_t>(lo, ph.p_vaddr);
    hi = std::max<uintptr_t>(hi, ph.p_vaddr + ph.p_memsz);
  }
  // Still true when there was no loadable segment, as lo starts at the maximum and hi at 0.
  if (lo > hi) return 0;
  q->base = info->dlpi_addr + lo;
  q->size = hi - lo;
  q->found = true;
  return 1;
}

// The unwinder is called directly, not through backtrace(), which sanitizers
// wrap in a frame of their own.
struct Walk {
  intptr_t* frames;
  int max;
  int num;
};

_Unwind_Reason_Code collect_frame(_Unwind_Context* context, void* arg) {
  auto* walk = static_cast<Walk*>(arg);
  intptr_t ip = intptr_t(_Unwind_GetIP(context));
  // Ends the walk when the array is full or the unwinder has no address to give.
  if (walk->num >= walk->max || ip == 0) return _URC_END_OF_STACK;
  walk->frames[walk->num++] = ip;
  return _URC_NO_REASON;
}

}  // namespace

// Kept out of line so that its own frame is there to be counted in skip. Entries beyond the end of
// the stack stay -1, the mark format_call_stack stops at.
__attribute__((noinline)) void capture_call_stack(intptr_t* addresses, int count, int skip) {
  for (int i = 0; i < count; i++) addresses[i] = -1;
  intptr_t frames[MAX_WALK];
  // The skipped frames need room too: count 16 and skip 2 walk up to 18 frames, and frames[2]
  // becomes the first entry.
  Walk walk{frames, std::min(MAX_WALK, count + skip), 0};
  _Unwind_Backtrace(collect_frame, &walk);
  for (int i = skip; i < walk.num && i - skip < count; i++) addresses[i - skip] = frames[i];
}

// Starts the list at the frame whose address is exactly ip, which leaves out the frames above it,
// such as those of a signal handler.
void walk_call_stack(intptr_t* addresses, int count, intptr_t ip) {
  for (int i = 0; i < count; i++) addresses[i] = -1;
  // Needed because the fallback below writes the first entry.
  if (count <= 0) return;
  intptr_t frames[MAX_WALK];
  Walk walk{frames, MAX_WALK, 0};
  _Unwind_Backtrace(collect_frame, &walk);
  int from = 0;
  while (from < walk.num && frames[from] != ip) from++;
  // If ip is not on the walked stack, it is reported alone rather than with frames that may not
  // belong to it.
  if (from == walk.num) {
    addresses[0] = ip;
    return;
  }
  for (int i = from; i < walk.num && i - from < count; i++) addresses[i - from] = frames[i];
}

const char* format_call_stack(const intptr_t* addresses, int count) {
  int n = 0;
  while (n < count && addresses[n] != -1) n++;
  TextCursor out(call_stack_text, CALL_STACK_TEXT_SIZE);
  out.appendf("Call stack (%d frames):\n", n);
  // An empty stack needs neither the lock nor the symbols.
  if (n == 0) return call_stack_text;
  std::lock_guard lock(symbol_mutex);
  Dwfl* dwfl = open_process_symbols();
  // The first entry may be a faulting instruction; the later ones are return addresses.
  for (int i = 0; i < n; i++) format_frame(out, dwfl, addresses[i], i > 0);
  if (dwfl) dwfl_end(dwfl);
  return call_stack_text;
}

__attribute__((noinline)) void debug_dump_stack(const char* caption, int skip) {
  intptr_t addresses[CALL_STACK_DEPTH];
  // The extra 1 leaves out the frame of capture_call_stack itself.
  capture_call_stack(addresses, CALL_STACK_DEPTH, skip + 1);
  const char* text = format_call_stack(addresses, CALL_STACK_DEPTH);
  if (caption)
    debug("%s: %s", caption, text);
  else
    debug("%s", text);
}

// The outputs are written only when the module is found, so callers can preset them.
bool find_module(const char* name, uintptr_t* base, uintptr_t* size) {
  ModuleQuery q{name, 0, 0, false};
  dl_iterate_phdr(match_module, &q);
  if (!q.found) return false;
  *base = q.base;
  *size = q.size;
  return true;
}

// Loads nothing, since symbols are read at formatting time. A base of 0 asks for a lookup by name,
// and the result tells whether a base is known.
bool symhlp_load(const char* path, uintptr_t base, uintptr_t size) {
  if (base == 0) find_module(path, &base, &size);
  debug("symhlp_load: <%s> base=%08lX size=%08lX", path, base, size);
  return base != 0;
}

bool symhlp_unload(const char* path, uintptr_t base) {
  // Here just to give find_module a place to write.
  uintptr_t size = 0;
  if (base == 0) find_module(path, &base, &size);
  debug("symhlp_unload: <%s> base=%08lX", path, base);
  return base != 0;
}
