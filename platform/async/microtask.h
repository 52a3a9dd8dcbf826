#pragma once

#include <functional>

namespace korvel::async {

// Runs fn after the current piece of synchronous work, before timers, I/O and events
// posted earlier. Microtasks scheduled while the queue drains run in the same drain, in
// order. Must be called on the event-loop thread.
void scheduleMicrotask(std::function<void()> fn);

// Runs every pending microtask now (for tests and for code that must observe a settled
// state before returning to the loop). Safe to call when nothing is pending.
void drainMicrotasks();

}  // namespace korvel::async
