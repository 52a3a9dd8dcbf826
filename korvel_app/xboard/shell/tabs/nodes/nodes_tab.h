#pragma once

// The panel shell's nodes tab: the lines of the panel subscription by group, or the prompt
// that says why there are none and offers the way out.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

class NodesTab : public QWidget {
 public:
  struct Props {
    std::function<void()> onLogin;
    std::optional<std::string> focusGroup;
    std::optional<std::string> focusNode;
    int focusRevision = 0;
  };

  NodesTab(container::ProviderContainer& container, Props props, QWidget* parent = nullptr);
  ~NodesTab() override;

  // A new hand-over from the shell; taken over when its revision is new.
  void setProps(Props props);

 private:
  container::ProviderContainer* _container;
  Props _props;
};

}  // namespace korvel::xboard
