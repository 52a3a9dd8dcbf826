#include "korvel_app/xboard/shell/xb_native_page_adapter.h"

#include <QObject>

#include "brisel_ui/routes/navigator.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/config.h"
#include "platform/async/completer.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

QCoro::Task<void> XbNativePageAdapter::open(QWidget* context, QWidget* view) const {
  brisel::Navigator* navigator = context ? brisel::Navigator::of(context) : nullptr;
  if (!navigator) {
    delete view;
    co_return;
  }
  // The navigator deletes a page once it is popped and gone.
  async::Completer<void> popped;
  QObject::connect(view, &QObject::destroyed, [popped]() mutable { popped.complete(); });
  navigator->push(view);
  co_await popped.future();
}

QString XbNativePageAdapter::themeModeLabel(container::WidgetWatcher& ref) const {
  return themeModeLabel(
      ref.watch(providers::themeSettingProvider.select([](const models::ThemeProps& theme) { return theme.themeMode; })));
}

QString XbNativePageAdapter::themeModeLabel(models::ThemeMode mode) {
  switch (mode) {
    case models::ThemeMode::system: return QStringLiteral("跟随系统");
    case models::ThemeMode::light: return QStringLiteral("浅色");
    case models::ThemeMode::dark: return QStringLiteral("深色");
  }
  return QStringLiteral("跟随系统");
}

const container::Provider<const XbNativePageAdapter*> xbNativePageAdapterProvider(
    "xbNativePageAdapterProvider", [](container::Ref) {
      static const XbNativePageAdapter adapter;
      return &adapter;
    });

}  // namespace korvel::xboard
