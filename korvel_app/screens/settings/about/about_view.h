#pragma once

// The About page: the application's header (icon, name, version, description and the
// user-started update check), the links to the project's outside pages, each opened only after
// the user confirms it, and the credits of the icon's designers. Five quick taps on the icon
// turn developer mode on.

#include <QWidget>

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {

class Scaffold;
namespace detail {
class AboutHero;
}

class AboutView final : public QWidget {
 public:
  explicit AboutView(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~AboutView() override;

  Scaffold* scaffold() const { return _scaffold; }
  detail::AboutHero* hero() const { return _hero; }

 private:
  container::ProviderContainer& _container;
  Scaffold* _scaffold = nullptr;
  detail::AboutHero* _hero = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

}  // namespace korvel::screens
