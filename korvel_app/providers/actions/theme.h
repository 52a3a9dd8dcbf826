#pragma once

// The action that keeps the application's idea of the system brightness in step with the
// platform.

#include "korvel_app/providers/action.h"

namespace korvel::providers {

// Event-loop thread only.
class ThemeAction : public container::Notifier<void> {
 public:
  void build() override {}

  // After the next drawn frame (or the next turn of the event loop when none is drawn), the
  // platform's brightness becomes the application's.
  void syncSystemBrightness();
};

}  // namespace korvel::providers
