// A script's ImGui hook runs every frame at every place. A mistake in it
// fails on every call; its report (the call stack, what it left open) is
// logged once per place until it changes or the script runs again.
#include <cstdio>

#include "imguiScript.h"
#include "misc/qy_fatal.h"

const char* call_script_imgui_hook(sqbind::SqFunc<void>& hook, int place, sqbind::RepeatedReports* reports,
                                   const char* name) {
  ASSERT(place >= 0 && place < DEVTOOLS_PLACES);
  sqbind::ReportCapture capture;
  const char* error = nullptr;
  try {
    hook(place);
  } catch (const sqbind::SquirrelError& e) {
    error = e.msg;
    // a failure outside the script's run (the root table gone, say) has no report of the VM
    if (!capture.starts.num) sqbind::begin_report("%s\n", error);
  }
  close_script_imgui_stacks();
  if (!capture.starts.num) return nullptr;
  char placeName[128];
  snprintf(placeName, sizeof placeName, "%s(%d)", name, place);
  bool fresh = sqbind::log_unless_repeated(reports[place], capture, placeName);
  return fresh ? error : nullptr;
}

void forget_script_imgui_reports(sqbind::RepeatedReports* reports, const char* name) {
  for (int place = 0; place < DEVTOOLS_PLACES; place++) {
    char placeName[128];
    snprintf(placeName, sizeof placeName, "%s(%d)", name, place);
    sqbind::forget_reports(reports[place], placeName);
  }
}
