// Scripted behaviour nodes: a world-script function run for the object.
#include <imgui.h>

#include <cstdio>
#include <memory>

#include "behavior/behaviorNodes.h"
#include "gen/gameobjScript.h"
#include "misc/qy_messages.h"
#include "squirrel/sqbind.h"

ScriptedBehavior::ScriptedBehavior(const sqbind::SqObject& fn) {
  if (!fn.isNull()) func.set(fn.vm, fn);
}

int call_with_object(const sqbind::SqFunc<int>& f, const GameObj_Stored& obj) {
  SQVM* vm = f.vm;
  SQInteger top = sq_gettop(vm);
  try {
    f.pushFunc();
    auto copy = std::make_unique<GameObj_Stored>(obj);  // the instance frees it
    sqbind::push_instance(vm, copy.get(), sqbind::ClassTag<GameObj_Stored>::tag(), "GameObj_Stored",
                          &sqbind::releaseInstHook<GameObj_Stored>);
    copy.release();
    if (SQ_FAILED(sq_call(vm, 2, SQTrue, SQTrue))) throw sqbind::SquirrelError("SqFunc<> call failed");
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
