/*
 * Runs one developer script in a single VM shared by all functions here. Start-up binds the
 * natives before running the file, since its top-level code may already use them. Each frame may
 * then call the script's hook, and a failure blocks that hook until a modified file triggers a
 * reload.
 */
#include "devScript.h"

#include <cstdio>

#include "commonScriptApi.h"
#include "imguiScript.h"
#include "misc/qy_messages.h"
#include "sqVMReload.h"
#include "squirrel/sqbind.h"

namespace {

constexpr const char* DEV_SCRIPT = "dev/imgui_sample.nut";

SqReloadableVM dev_script;
// A failed do_imgui is not called again until the script reloads, so a broken
// hook does not log its call stack every frame.
bool dev_script_failed;

void show_script_error(const char* what) {
  const char* text = nullptr;
  sq_getlasterror(dev_script.vm);
  if (SQ_FAILED(sq_getstring(dev_script.vm, -1, &text)) || !*text) text = "(the log has the details)";
  char message[512];
  snprintf(message, sizeof message, "%s %s:\n%s", DEV_SCRIPT, what, text);
  // Popped only after snprintf has copied the text, because the string belongs to the VM.
  sq_poptop(dev_script.vm);
  set_error_message(message);
  dev_script_failed = true;
}

}  // namespace

void init_dev_script() {
  if (!dev_script.open(1024)) {
    set_error_message("the developer script's VM could not be created");
    return;
  }
  bind_common_script_api(dev_script.vm);
  bind_devtools_imgui(dev_script.vm);
  if (!dev_script.runFile(DEV_SCRIPT)) show_script_error("failed");
}

void dev_script_imgui() {
  if (!dev_script.vm || dev_script_failed) return;
  sqbind::SqFunc<void> hook;
  hook.set(dev_script.vm, "do_imgui");
  // A script without do_imgui is allowed and reports no error.
  if (hook.isNull()) return;
  try {
    hook();
  } catch (const sqbind::SquirrelError&) {
    show_script_error("do_imgui failed");
  }
  // Reached after a failed hook too, which may have stopped between a Begin and its End.
  close_script_imgui_stacks();
}

void check_dev_script() {
  if (!dev_script.vm || !dev_script.isModified()) return;
  // Cleared before the reload, so that a failing reload can set it again.
  dev_script_failed = false;
  if (!dev_script.reload(true)) show_script_error("reload failed");
}

void close_dev_script() { dev_script.close(); }
