#pragma once

// The outermost of the wrappers around the application's content: while the application runs
// in safe mode, a "SAFE MODE" ribbon across the top end corner of the window, over every
// screen, sheet and dialog. Without safe mode it adds nothing.

#include <QObject>
#include <QPointer>

class QWidget;

namespace brisel {
class CornerRibbon;
}
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::shell {

class AppEnvManager : public QObject {
 public:
  // Over `host` (the window) for as long as `owner` (the application's root, which the
  // container outlives) lives; `host` itself when none.
  AppEnvManager(QWidget* host, container::ProviderContainer& container, QWidget* owner = nullptr);
  ~AppEnvManager() override;

  // The ribbon while it is shown; null without safe mode.
  brisel::CornerRibbon* ribbon() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();

  QPointer<QWidget> _host;
  container::WidgetWatcher* _watcher;
  QPointer<brisel::CornerRibbon> _ribbon;
};

}  // namespace korvel::shell
