// The main thread stopped for a close on another thread (a fatal error
// there): it draws, resizes and pumps messages outside any task, with what the
// close frees, so the close waits for it to stop first.
#pragma once

// A close on a thread other than the main one calls this before it frees
// anything the main thread may be using: the main thread stops at its next
// stop point (main_thread_stop_point, and every processTasks there), or counts
// as stopped in a fatal error of its own or while it waits for another
// thread's close, and this returns once it has. Exits the process with code
// 100 after logging "timed out while stopping the main thread" when that has
// not happened within task_close_limits.wallTime. On the main thread, or
// before the task system starts, it returns at once.
void stop_main_thread();
// Whether a close on another thread waits for the main thread to stop.
bool main_thread_stop_asked();
// On the main thread, once stop_main_thread has asked: counts it as stopped
// and waits for the process to end. Elsewhere, or before that, returns at once.
void main_thread_stop_point();
// The calling thread never goes back to what it ran: it counts as stopped, so
// that a close does not wait for it, and waits for the process to end.
[[noreturn]] void stop_this_thread();
