#include "worldHost.h"

#include <algorithm>
#include <cstdio>

#include "gen/gameobjFuncTable.h"
#include "generatorTasks.h"
#include "misc/qy_log.h"
#include "misc/qy_messages.h"
#include "misc/qy_paths.h"
#include "sqVMReload.h"
#include "squirrel/sqbind_reports.h"
#include "worldScriptHooks.h"
#include "worldScriptHost.h"

namespace {

std::string compile_error;  // the first of the open script's

// Logged as the game logs it, with the file's own path, which the tool's
// caller can open.
void keep_compile_error(SQVM*, const char* message, const char* source, SQInteger line, SQInteger column) {
  char text[1024];
  snprintf(text, sizeof text, "%s(%d,%d): error: %s", get_real_path(source).buf, int(line), int(column), message);
  debug("%s", text);
  if (compile_error.empty()) compile_error = text;
}

SQInteger include_compiled(SQVM* vm) {
  const char* path = nullptr;
  if (SQ_FAILED(sq_getstring(vm, 2, &path))) return sq_throwerror(vm, "include needs a file name");
  String unreadable = unreadable_script(path);
  if (!unreadable.empty()) return sq_throwerror(vm, unreadable);
  if (SQ_FAILED(script_include(vm))) return SQ_ERROR;
  return compile_error.empty() ? 0 : sq_throwerror(vm, compile_error.c_str());
}

// The tool has no game-logic module: where the module binds its classes, the
// tool takes the script's compile errors and makes an include that does not
// compile, or of a file that can't be read, end the load.
void bind_load_checks(SQVM* vm) {
  sq_setcompilererrorhandler(vm, keep_compile_error);
  sq_pushroottable(vm);
  sq_pushstring(vm, "include", -1);
  sq_newclosure(vm, include_compiled, 0);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
}

void read_phase_times(SQVM* vm, std::vector<std::pair<std::string, int>>& out) {
  sq_pushroottable(vm);
  sqbind::SqObject root(vm, -1);
  sq_poptop(vm);
  if (!root.has("world_gen_times")) return;
  auto times = root.getSlot<sqbind::SqObject>("world_gen_times");
  for (int i = 0; i < times.size(); i++) {
    auto entry = times.getSlot<sqbind::SqObject>(i);
    out.emplace_back(entry.getSlot<const char*>(0), entry.getSlot<int>(1));
  }
}

// The columns of world_palettes[current_palette] that hold colours.
void read_palette(SQVM* vm, PaletteColours& out) {
  sq_pushroottable(vm);
  sqbind::SqObject root(vm, -1);
  sq_poptop(vm);
  if (!root.has("current_palette") || !root.has("world_palettes")) return;
  auto row = root.getSlot<sqbind::SqObject>("world_palettes")
                 .getSlot<sqbind::SqObject>(root.getSlot<const char*>("current_palette"));
  sqbind::push_deref(vm, row);
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, -2))) {
    const SQChar* key = nullptr;
    SQInteger colour = 0;
    if (sq_gettype(vm, -1) == OT_INTEGER && SQ_SUCCEEDED(sq_getstring(vm, -2, &key)) &&
        SQ_SUCCEEDED(sq_getinteger(vm, -1, &colour)))
      out.emplace_back(key, uint32_t(colour));
    sq_pop(vm, 2);
  }
  sq_pop(vm, 2);
  std::sort(out.begin(), out.end());
}

// Logs the captured reports as the game logs them; returns the first fault's
// line, "file(line): ERROR: message (in function())", or "" without one.
std::string log_first_fault(const sqbind::ReportCapture& reports) {
  sqbind::RepeatedReports once;
  sqbind::log_unless_repeated(once, reports, "world script");
  std::string text(reports.text.data, size_t(reports.text.num));
  size_t at = text.find(": ERROR: ");
  if (at == std::string::npos) return "";
  size_t begin = text.rfind('\n', at) + 1;  // 0 when the fault starts the text
  return text.substr(begin, text.find('\n', at) - begin);
}

// What the load put on the game's error bar (a native's failure, which has no
// script line), on one line.
std::string load_error() {
  std::lock_guard lock(error_message_mutex);
  if (error_message_text.empty()) return "";
  std::string text(error_message_text.data);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return "the world script fails to load: " + text;
}

}  // namespace

std::string open_world_script(const char* mode) {
  compile_error.clear();
  gameobj_func_table.bind_gameobj = bind_load_checks;
  sqbind::ReportCapture reports;
  init_world_script(mode);
  std::string fault = log_first_fault(reports);
  if (!compile_error.empty()) return "the world script does not compile: " + compile_error;
  if (!fault.empty()) return "the world script fails: " + fault;
  if (world_script_hooks.generate_world.isNull())
    return std::string("the world script has no function generate_world: ") + get_real_path("gen/main.nut").buf;
  return load_error();
}

std::string run_world_script(const char* name, std::vector<std::pair<std::string, int>>& phaseTimes,
                             PaletteColours& palette) {
  SQVM* vm = world_script_host.getVM();
  sqbind::ReportCapture reports;
  try {
    world_script_hooks.generate_world(name);
    // The world is made once the generators it started have run: one that
    // fails ends the run before a picture is written.
    wait_for_all_generators();
    sq_collectgarbage(vm);
    read_phase_times(vm, phaseTimes);
    read_palette(vm, palette);
  } catch (const sqbind::SquirrelError& e) {
    std::string fault = log_first_fault(reports);
    return "the world script fails: " + (fault.empty() ? std::string(e.msg ? e.msg : "script error") : fault);
  }
  log_first_fault(reports);
  return "";
}

void close_world_script_host() { close_world_script(); }
