#pragma once

// The dashboard page. For now its body is one card with the start toggle and its bar carries
// the core status button; the card grid comes later.

#include <QWidget>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

namespace detail {
class StartToggle;
}
class CoreStatusButton;

class DashboardView : public QWidget {
 public:
  // The side of the start toggle in the card.
  static constexpr double kToggleSize = 104;

  explicit DashboardView(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~DashboardView() override;

  detail::StartToggle* startToggle() const { return _toggle; }
  CoreStatusButton* coreStatusButton() const { return _status; }

 private:
  detail::StartToggle* _toggle = nullptr;
  CoreStatusButton* _status = nullptr;
};

}  // namespace korvel::screens
