#pragma once

// The panel shell's account tab: who is signed in and what the account holds, its reload, and
// the account and application entries down to sign-out.

#include <QWidget>
#include <functional>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

class MineTab : public QWidget {
 public:
  struct Props {
    std::function<void()> onLogin;
    // The tab is the shell's current one.
    bool active = false;
  };

  MineTab(container::ProviderContainer& container, Props props, QWidget* parent = nullptr);
  ~MineTab() override;

  void setProps(Props props);

 private:
  container::ProviderContainer* _container;
  Props _props;
};

}  // namespace korvel::xboard
