// A script's ImGui hook called frame after frame, in a reloadable VM like the
// world and sky scripts': a mistake it repeats is logged once per place, with
// the count of repeats when it changes or the script runs again. The call
// stacks name files of the virtual file system, hence the scratch folder.
#include <gtest/gtest.h>
#include <imgui.h>

#include <mutex>
#include <string>

#include "headlessImgui.h"
#include "imguiScript.h"
#include "misc/qy_log.h"
#include "physfsScratch.h"
#include "sqVMReload.h"
#include "textCount.h"

namespace {

class ImguiScriptHook : public PhysfsScratch {
 protected:
  SqReloadableVM rvm;
  sqbind::SqFunc<void> hook;
  sqbind::RepeatedReports reports[DEVTOOLS_PLACES];
  int logStart = 0;

  void SetUp() override {
    PhysfsScratch::SetUp();
    create_headless_imgui();
    ASSERT_TRUE(rvm.open(1024));
    bind_devtools_imgui(rvm.getVM());
    std::lock_guard lock(debug_log_mutex);
    logStart = debug_log_text.num;
  }
  void TearDown() override {
    hook = sqbind::SqFunc<void>();
    rvm.close();
    ImGui::DestroyContext();
    PhysfsScratch::TearDown();
  }
  // Runs the text in the VM's root table and binds do_imgui.
  void run(const std::string& src) {
    SQVM* vm = rvm.getVM();
    ASSERT_TRUE(sqbind::compile_buffer(vm, src.data(), int(src.size()), "hooks"));
    sq_pushroottable(vm);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
    sq_poptop(vm);
    hook.set(vm, "do_imgui");
  }
  // One frame with the hook called at the place; the error it gives to show.
  std::string frame(int place) {
    ImGui::NewFrame();
    const char* error = call_script_imgui_hook(hook, place, reports, "test do_imgui");
    ImGui::Render();
    return error ? error : "";
  }
  std::string logged() {
    std::lock_guard lock(debug_log_mutex);
    return std::string(debug_log_text.data + logStart, size_t(debug_log_text.num - logStart));
  }
};

TEST_F(ImguiScriptHook, ARepeatedMistakeIsLoggedOnceUntilItChangesOrTheScriptRunsAgain) {
  // The local n differs on every call, the mistake stays the same; the fourth
  // call runs through, which changes nothing.
  run("calls <- 0; message <- \"boom\";"
      "function do_imgui(place) { local n = ++calls; if (n == 4) return; ImGuiBegin(\"w\"); throw message; }");
  EXPECT_EQ(frame(0), "SqFunc<> call failed");
  for (int i = 0; i < 4; i++) EXPECT_EQ(frame(0), "") << i;
  std::string log = logged();
  EXPECT_EQ(count_of(log, "ERROR: boom"), 1) << log;
  EXPECT_EQ(count_of(log, "script left ImGui open: 1 windows"), 1) << log;
  EXPECT_EQ(count_of(log, "repeated"), 0) << log;
  // Another place keeps its own record.
  EXPECT_EQ(frame(1), "SqFunc<> call failed");
  EXPECT_EQ(count_of(logged(), "ERROR: boom"), 2);
  // A new text logs how often the old one repeated, then itself.
  run("message = \"bang\"");
  EXPECT_EQ(frame(0), "SqFunc<> call failed");
  EXPECT_EQ(frame(0), "");
  log = logged();
  size_t count = log.find("test do_imgui(0): the last error repeated 3 more times");
  EXPECT_NE(count, std::string::npos) << log;
  EXPECT_EQ(count_of(log, "ERROR: bang"), 1) << log;
  EXPECT_LT(count, log.find("ERROR: bang"));
  // The script ran again: the counts are logged, and the next mistake too.
  forget_script_imgui_reports(reports, "test do_imgui");
  log = logged();
  EXPECT_NE(log.find("test do_imgui(0): the last error repeated 1 more times"), std::string::npos) << log;
  EXPECT_EQ(log.find("test do_imgui(1): the last error"), std::string::npos) << log;  // it did not repeat
  EXPECT_EQ(frame(0), "SqFunc<> call failed");
  EXPECT_EQ(count_of(logged(), "ERROR: bang"), 2);
}

// A window left open on every call is a mistake without an error to show.
TEST_F(ImguiScriptHook, AWindowLeftOpenEveryFrameIsLoggedOnce) {
  run("function do_imgui(place) { ImGuiBegin(\"w\"); ImGuiText(\"x\"); }");
  for (int i = 0; i < 3; i++) EXPECT_EQ(frame(2), "") << i;
  EXPECT_EQ(count_of(logged(), "script left ImGui open: 1 windows"), 1) << logged();
}

}  // namespace
