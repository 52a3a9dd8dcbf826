#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outside/tarn/runtime.h"

namespace tarn {

struct HotKeySpec {
  std::int32_t id = 0;
  std::int32_t keyCode = 0;  // USB HID usage: page 0x07 in the upper 16 bits
  std::vector<std::int32_t> modifiers;  // indexes of alt, capsLock, control, fn, meta, shift
};

struct HotKeyFailure {
  std::uint32_t id = 0;
  std::string message;
};

// The X11 keysym of a keyboard-page HID usage, or 0 when it has none.
std::uint32_t keysymOfHidUsage(std::int32_t keyCode);

// Global hotkeys as key grabs on the X11 root window. Without an X display every call fails
// with the reason (std::runtime_error). In a Wayland session every hot key is reported as a
// failure and no presses arrive.
class HotKeys {
 public:
  static HotKeys& instance();

  // Replaces every grab with the given set; answers the specs that could not be grabbed.
  std::vector<HotKeyFailure> set(const std::vector<HotKeySpec>& specs);
  // Presses of grabbed keys are posted to `sink` as their ids.
  void addSink(Sink sink);

 private:
  HotKeys() = default;
  struct State;
  State& state();
};

}  // namespace tarn
