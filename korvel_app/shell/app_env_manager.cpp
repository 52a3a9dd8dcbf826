#include "korvel_app/shell/app_env_manager.h"

#include <QChildEvent>
#include <QEvent>
#include <QWidget>

#include "brisel_ui/controls/corner_ribbon.h"
#include "korvel_app/providers/view_state.h"
#include "platform/container/widget_watcher.h"

namespace korvel::shell {

namespace {

// The same in every language.
const QString kSafeModeText = QStringLiteral("SAFE MODE");

brisel::TextStyle safeModeTextStyle() {
  return brisel::TextStyle{.fontSize = 10.2, .height = 1.0, .fontWeight = 900, .color = brisel::Color(0xffffffff)};
}

}  // namespace

AppEnvManager::AppEnvManager(QWidget* host, container::ProviderContainer& container, QWidget* owner)
    : QObject(owner ? owner : host),
      _host(host),
      _watcher(new container::WidgetWatcher(owner ? owner : host, container, [this] { refresh(); })) {
  _host->installEventFilter(this);
  _watcher->refreshNow();
}

AppEnvManager::~AppEnvManager() {
  delete _ribbon;
  if (_host) _host->removeEventFilter(this);
}

brisel::CornerRibbon* AppEnvManager::ribbon() const { return _ribbon; }

void AppEnvManager::refresh() {
  const bool safeMode = _watcher->watch(providers::safeModeProvider);
  if (!safeMode) {
    delete _ribbon;
    return;
  }
  if (_ribbon) return;
  _ribbon = new brisel::CornerRibbon(kSafeModeText, safeModeTextStyle(), _host);
  _ribbon->setGeometry(_host->rect());
  _ribbon->show();
  _ribbon->raise();
}

bool AppEnvManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _host && _ribbon) {
    if (event->type() == QEvent::Resize) _ribbon->setGeometry(_host->rect());
    // Sheets and dialogs shown over the window later still lie under the ribbon: they raise
    // themselves once made, so the ribbon rises after that, on the next turn.
    if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child() != _ribbon) {
      QMetaObject::invokeMethod(_ribbon, &QWidget::raise, Qt::QueuedConnection);
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace korvel::shell
