#pragma once

// The host program: the application object, its delegate and the main window, the start of
// the application inside them, and the event loop.

#include <functional>

class QWidget;

namespace korvel::startup {
struct StartupFailure;
}

namespace vornix {

// Runs the program; its exit code. `started`, when given, runs once the event loop runs: the
// host's end-to-end tests drive the window from there.
int run(int argc, char** argv, std::function<void()> started = {});

// A start that failed before the root view: noted in the state file, and the start-up error
// screen shown in `window`.
void presentStartupFailure(const korvel::startup::StartupFailure& failure, QWidget* window);

}  // namespace vornix
