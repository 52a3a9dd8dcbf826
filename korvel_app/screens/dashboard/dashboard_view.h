#pragma once

// The dashboard page.

#include <QWidget>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

class DashboardView : public QWidget {
 public:
  explicit DashboardView(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~DashboardView() override;

 private:
  container::ProviderContainer& _container;
};

}  // namespace korvel::screens
