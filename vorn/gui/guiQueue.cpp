// The calls run without gui_mutex held, one at a time taken from the front,
// so a call may queue more and they run in the same pass.
#include "guiQueue.h"

#include "cont/qy_dynArray.h"
#include "guiElement.h"
#include "guiScreen.h"

std::mutex gui_mutex;

namespace {
DynArray<BaseGuiElement*> queued_elements;
DynArray<BaseGuiScreen*> queued_screens;
// std::function keeps small callables inline only when they are trivially
// copyable, so moving it as raw bytes (as DynArray does) is sound.
DynArray<std::function<void()>> deferred_calls;

template <class T>
void queue_once(DynArray<T*>& list, T* p) {
  if (p && list.indexOf(p) < 0) list.push(p);
}

bool take_deferred(std::function<void()>& out) {
  std::lock_guard<std::mutex> lock(gui_mutex);
  if (deferred_calls.empty()) return false;
  out = std::move(deferred_calls[0]);
  deferred_calls.erase(0, 1);
  return true;
}
}  // namespace

void queue_destruction(BaseGuiElement* element) { queue_once(queued_elements, element); }
void queue_destruction(BaseGuiScreen* screen) { queue_once(queued_screens, screen); }

void run_when_safe(std::function<void()> f) {
  std::lock_guard<std::mutex> lock(gui_mutex);
  deferred_calls.push(std::move(f));
}

void drop_deferred_calls() {
  std::lock_guard<std::mutex> lock(gui_mutex);
  deferred_calls.eraseAll();
}

void destroy_queued_gui_elements() {
  std::function<void()> call;
  while (take_deferred(call)) {
    call();
    call = nullptr;
  }
  for (BaseGuiScreen* s : queued_screens) delete s;
  queued_screens.eraseAll();
  for (BaseGuiElement* e : queued_elements) delete e;
  queued_elements.eraseAll();
}
