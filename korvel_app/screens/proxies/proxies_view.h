#pragma once

// The proxies page: the groups of the running configuration and their proxies; standalone: pushed on its own rather than a navigation page.

#include <QWidget>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

class ProxiesView : public QWidget {
 public:
  explicit ProxiesView(container::ProviderContainer& container, bool standalone = false, QWidget* parent = nullptr);
  ~ProxiesView() override;

 private:
  container::ProviderContainer& _container;
};

}  // namespace korvel::screens
