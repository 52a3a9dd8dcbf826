#pragma once

// The panel shell's navigation surfaces: the bottom bar of the narrow layout and the navigation
// rail of the wide one, with its brand, account chip and version label. Both only show a
// selection; the shell owns it and passes the new index back.

#include <QString>
#include <QWidget>
#include <functional>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

class XbBottomBar : public QWidget {
 public:
  struct Props {
    int selectedIndex = 0;
    // Called with the index of the tapped slot.
    std::function<void(int)> onItem;
  };
  explicit XbBottomBar(Props props, QWidget* parent = nullptr);

  int selectedIndex() const { return _props.selectedIndex; }
  void setSelectedIndex(int index);

 private:
  Props _props;
};

class XbNavRail : public QWidget {
 public:
  struct Props {
    container::ProviderContainer* container = nullptr;
    int selectedIndex = 0;
    std::function<void(int)> onItem;
    // The account chip's tap.
    std::function<void()> onAccount;
    int width = 200;
  };
  explicit XbNavRail(Props props, QWidget* parent = nullptr);

  int selectedIndex() const { return _props.selectedIndex; }
  void setSelectedIndex(int index);

 private:
  Props _props;
};

}  // namespace korvel::xboard
