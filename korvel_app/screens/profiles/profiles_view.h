#pragma once

// The profiles page: every profile in a grid; inSheet: shown in the dashboard's side sheet, grid only.

#include <QWidget>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

class ProfilesView : public QWidget {
 public:
  explicit ProfilesView(container::ProviderContainer& container, bool inSheet = false, QWidget* parent = nullptr);
  ~ProfilesView() override;

 private:
  container::ProviderContainer& _container;
};

}  // namespace korvel::screens
