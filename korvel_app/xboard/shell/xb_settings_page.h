#pragma once

// The shell's settings: the settings tab of the wide shell (embedded) and the page the mine tab
// pushes, with the data, settings and privacy sections.

#include <QWidget>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

class XbSettingsPage : public QWidget {
 public:
  struct Props {
    container::ProviderContainer* container = nullptr;
    bool embedded = false;
  };
  explicit XbSettingsPage(Props props, QWidget* parent = nullptr);

  bool embedded() const { return _props.embedded; }

 private:
  Props _props;
};

}  // namespace korvel::xboard
