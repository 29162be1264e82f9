// Deferred work that keeps element trees safe while updates and GUI callbacks
// run: elements and screens are queued for deletion instead of deleted, and
// calls that switch modes, worlds or screens are queued to run at the start of
// the next update on the main thread.
#pragma once

#include <functional>
#include <mutex>

struct BaseGuiElement;
class BaseGuiScreen;

extern std::mutex gui_mutex;  // guards the deferred-call queue

// Null, or already queued, changes nothing.
void queue_destruction(BaseGuiElement* element);
void queue_destruction(BaseGuiScreen* screen);
// From any thread.
void run_when_safe(std::function<void()> f);
// Runs the deferred calls (with those they queue), then deletes the queued
// screens, then the queued elements. Main thread.
void destroy_queued_gui_elements();
// The close drops the calls still queued: they would run after the systems they
// use were closed.
void drop_deferred_calls();
