#pragma once

// The managers of the view: ThemeManager keeps the view size in the application state after
// every layout of the page tree, once the frame is drawn, and hands the view's padding down to
// the page tree; LocaleManager publishes the locale in effect (loadedLocaleProvider) once a
// frame shows it, for the tray and the other consumers outside the page tree. Neither writes
// state while the interface is being laid out.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QMarginsF>
#include <QObject>

class QWidget;

namespace brisel {
class ViewPaddingScope;
}

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::manager {

using AfterFrame = std::function<void(std::function<void()>)>;

// Lives as long as its view. Event-loop thread only.
class ThemeManager : public QObject {
 public:
  ThemeManager(QWidget* view, container::ProviderContainer& container, AfterFrame runAfterFrame);
  ~ThemeManager() override;

  // The padding the platform gives the window (none on the desktop platforms Qt serves here).
  // The view's subtree reads it through a ViewPaddingScope, with a top of more than 30 % of
  // the view's height taken as 20.
  void setWindowPadding(QMarginsF padding);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _storeSizeAfterFrame();
  void _passMedia();

  QWidget* _view;
  container::ProviderContainer& _container;
  AfterFrame _runAfterFrame;
  QMarginsF _windowPadding;
  brisel::ViewPaddingScope* _media;
  bool _storePending = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Told the locale in effect each time the language may have changed. Event-loop thread only.
class LocaleManager {
 public:
  LocaleManager(container::ProviderContainer& container, AfterFrame runAfterFrame);
  ~LocaleManager();
  LocaleManager(const LocaleManager&) = delete;
  LocaleManager& operator=(const LocaleManager&) = delete;

  // None: the system's. A locale other than the held one is held and published after the
  // next frame, unless another has been held meanwhile.
  void localeRead(const std::optional<std::string>& locale);

 private:
  container::ProviderContainer& _container;
  AfterFrame _runAfterFrame;
  std::optional<std::optional<std::string>> _locale;  // none until the first read
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::manager
