#pragma once

// The dashboard page: the card grid (wide) or list (narrow) under a bar that carries the core
// status button.

#include <QWidget>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

namespace detail {
class DashboardBody;
class StartToggle;
}  // namespace detail
class CoreStatusButton;

class DashboardView : public QWidget {
 public:
  explicit DashboardView(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~DashboardView() override;

  // The start toggle of the layout shown now.
  detail::StartToggle* startToggle() const;
  CoreStatusButton* coreStatusButton() const { return _status; }
  detail::DashboardBody* body() const { return _body; }

 private:
  CoreStatusButton* _status = nullptr;
  detail::DashboardBody* _body = nullptr;
};

}  // namespace korvel::screens
