#pragma once

// The hotkey page: every hotkey action in its section, its key combination or "Not set", and
// whether the system took it. A tap on a row opens the recorder; the cross on a bound row
// unbinds it at once.

#include <QWidget>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

class HotKeyView final : public QWidget {
 public:
  explicit HotKeyView(container::ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvel::screens
