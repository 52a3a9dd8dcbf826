#pragma once

#include "brisel_ui/motion/change_notifier.h"

namespace brisel {

// The interaction states a control shows.
struct WidgetStates {
  bool hovered = false;
  bool focused = false;
  bool pressed = false;
  bool selected = false;
  bool disabled = false;
  friend bool operator==(const WidgetStates&, const WidgetStates&) = default;
};

// The observable set of a control's interaction states. Whoever makes it owns it; the
// surfaces that keep it in step only set and clear states. Listeners hear of real changes.
class WidgetStatesController final : public ChangeNotifier {
 public:
  const WidgetStates& value() const { return _value; }
  void update(bool WidgetStates::*state, bool on) {
    if (_value.*state == on) return;
    _value.*state = on;
    notifyListeners();
  }

 private:
  WidgetStates _value;
};

}  // namespace brisel
