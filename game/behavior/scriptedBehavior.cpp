// Scripted behaviour nodes: a world-script function run for the object.
#include <imgui.h>

#include <cstdio>
#include <new>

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

void forget_handle(SQUserPointer p) {
  for (int i = running_handles.num - 1; i >= 0; i--)
    if (running_handles[i] == p) running_handles[i] = nullptr;
}

SQInteger release_handle(SQUserPointer p, SQInteger) {
  forget_handle(p);
  delete static_cast<GameObj_Stored*>(p);
  return 0;
}

// A handle made inside its instance goes with the instance's memory.
SQInteger release_inline_handle(SQUserPointer p, SQInteger) {
  forget_handle(p);
  return 0;
}

// Pushes the "GameObj_Stored" class: the one `cls` holds when it is of this VM,
// else the registry's, which `cls` then holds.
void push_handle_class(SQVM* vm, sqbind::SqObject& cls) {
  if (!cls.isNull() && cls.vm == vm) {
    sq_pushobject(vm, cls.obj);
    return;
  }
  SQInteger top = sq_gettop(vm);
  sq_pushregistrytable(vm);
  sq_pushuserpointer(vm, sqbind::ClassTag<GameObj_Stored>::tag());
  if (SQ_FAILED(sq_rawget(vm, -2))) {
    sq_settop(vm, top);
    throw sqbind::SquirrelError("can't get script class");
  }
  sq_remove(vm, -2);
  cls = sqbind::SqObject(vm, -1);
}

// Pushes a new "GameObj_Stored" instance holding a copy of obj: inside the
// instance when the class keeps room for one, else on the heap.
GameObj_Stored* push_handle(SQVM* vm, const GameObj_Stored& obj, sqbind::SqObject& cls) {
  push_handle_class(vm, cls);
  if (SQ_FAILED(sq_createinstance(vm, -1))) {
    sq_poptop(vm);
    throw sqbind::SquirrelError("can't create script instance");
  }
  sq_remove(vm, -2);
  SQUserPointer room = nullptr;
  sq_getinstanceup(vm, -1, &room, nullptr, SQFalse);
  if (room) {
    sq_setreleasehook(vm, -1, &release_inline_handle);
    return new (room) GameObj_Stored(obj);
  }
  auto* copy = new GameObj_Stored(obj);
  sq_setinstanceup(vm, -1, copy);
  sq_setreleasehook(vm, -1, &release_handle);
  return copy;
}

// A handle the script kept past its call reads as removed from then on: rows move
// before the next step, so its row pointer would soon point at freed memory.
void end_handle() {
  if (GameObj_Stored* kept = running_handles.back()) kept->row = nullptr;
  running_handles.erase(running_handles.num - 1, 1);
}

}  // namespace

int call_with_object(const sqbind::SqFunc<int>& f, const GameObj_Stored& obj, sqbind::SqObject& handleClass) {
  SQVM* vm = f.vm;
  SQInteger top = sq_gettop(vm);
  try {
    f.pushFunc();
    running_handles.push(push_handle(vm, obj, handleClass));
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
    return call_with_object(func, obj, handleClass);
  } catch (const sqbind::SquirrelError& e) {
    char text[1024];
    snprintf(text, sizeof text, "Error in behavior script:\n%s", e.msg);
    set_error_message(text);
    func = sqbind::SqFunc<int>();
    return -1;
  }
}

void ScriptedBehavior::doImgui() { ImGui::Text("Scripted %p", func.func.toFuncPtr()); }
