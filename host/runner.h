#pragma once

// The host program: the application object, its delegate and the main window, the start of
// the application inside them, and the event loop.

namespace vornix {

// Runs the program; its exit code.
int run(int argc, char** argv);

}  // namespace vornix
