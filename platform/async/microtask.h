#pragma once

#include <functional>

namespace korvel::async {

// Runs fn after the current piece of synchronous work, before timers, I/O and events
// posted earlier. Microtasks scheduled while the queue drains run in the same drain, in
// order. Must be called on the event-loop thread. A microtask that throws from the loop's
// drain is reported (log and soft assert) and the ones after it still run.
void scheduleMicrotask(std::function<void()> fn);

// Runs every pending microtask now (for tests and for code that must observe a settled
// state before returning to the loop). Safe to call when nothing is pending. A microtask that
// throws here reaches the caller; the ones after it run in a later drain.
void drainMicrotasks();

// Runs every pending microtask now, as the loop's own drain does: one that throws is reported
// and the ones after it still run. For code that hands out several pieces of work in one
// event and lets each settle before the next.
void drainMicrotasksReporting();

}  // namespace korvel::async
