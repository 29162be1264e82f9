// Scripted behaviour nodes: a world-script function run for the object.
#include <imgui.h>

#include <cstdio>
#include <memory>

#include "behavior/behaviorNodes.h"
#include "cont/qy_dynArray.h"
#include "gen/gameobjScript.h"
#include "misc/qy_messages.h"
#include "squirrel/sqbind.h"

ScriptedBehavior::ScriptedBehavior(const sqbind::SqObject& fn) {
  if (!fn.isNull()) func.set(fn.vm, fn);
}

namespace {

// The handles of the calls running on this thread, innermost last; an entry
// becomes null when the script drops its handle before the call ends.
thread_local DynArray<GameObj_Stored*> running_handles;

SQInteger release_handle(SQUserPointer p, SQInteger) {
  for (int i = running_handles.num - 1; i >= 0; i--)
    if (running_handles[i] == p) running_handles[i] = nullptr;
  delete static_cast<GameObj_Stored*>(p);
  return 0;
}

// A handle the script kept past its call reads as removed from then on: rows move
// before the next step, so its row pointer would soon point at freed memory.
void end_handle() {
  if (GameObj_Stored* kept = running_handles.back()) kept->row = nullptr;
  running_handles.erase(running_handles.num - 1, 1);
}

}  // namespace

int call_with_object(const sqbind::SqFunc<int>& f, const GameObj_Stored& obj) {
  SQVM* vm = f.vm;
  SQInteger top = sq_gettop(vm);
  try {
    f.pushFunc();
    auto copy = std::make_unique<GameObj_Stored>(obj);  // the instance frees it
    sqbind::push_instance(vm, copy.get(), sqbind::ClassTag<GameObj_Stored>::tag(), "GameObj_Stored",
                          &release_handle);
    running_handles.push(copy.release());
    SQRESULT called = sq_call(vm, 2, SQTrue, SQTrue);
    end_handle();
    if (SQ_FAILED(called)) throw sqbind::SquirrelError("SqFunc<> call failed");
    int r = sqbind::get<int>(vm, -1);
    sq_settop(vm, top);
    return r;
  } catch (...) {
    sq_settop(vm, top);
    throw;
  }
}

int ScriptedBehavior::update(GameObj_Stored& obj) {
  if (func.isNull()) return -1;
  try {
    return call_with_object(func, obj);
  } catch (const sqbind::SquirrelError& e) {
    char text[1024];
    snprintf(text, sizeof text, "Error in behavior script:\n%s", e.msg);
    set_error_message(text);
    func = sqbind::SqFunc<int>();
    return -1;
  }
}

void ScriptedBehavior::doImgui() { ImGui::Text("Scripted %p", func.func.toFuncPtr()); }
