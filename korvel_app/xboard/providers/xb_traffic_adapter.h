#pragma once

// The home tab's view of the core's traffic: the speeds of the last sample.

#include "platform/container/any_selection.h"
#include "platform/records/real.h"

namespace korvel::xboard {

// Bytes per second.
struct XbSpeeds {
  Real download = 0;
  Real upload = 0;
  bool operator==(const XbSpeeds&) const = default;
};

class XbTrafficAdapter {
 public:
  // The last sample of the running core's traffic as speeds, (0, 0) before the first one: a
  // selection, so that a watcher is told of each sample that changes them.
  static container::AnySelection<XbSpeeds> speedsSelection();

  // Reads the speeds and follows them, for a widget's watcher or a provider's build.
  template <class Ref>
  static XbSpeeds currentSpeeds(Ref& ref) {
    return ref.watch(speedsSelection());
  }
};

}  // namespace korvel::xboard
