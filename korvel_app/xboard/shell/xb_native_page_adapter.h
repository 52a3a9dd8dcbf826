#pragma once

// How panel screens open the application's own settings views: as ordinary pages.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "platform/container/providers.h"

namespace korvel::container {
class WidgetWatcher;
}

namespace korvel::xboard {

class XbNativePageAdapter {
 public:
  // Pushes `view` as a full page of the kit's own kind on the navigator nearest `context`, its
  // state kept while it is covered. Completes once it is popped; at once, with the view
  // dropped, where there is no navigator.
  QCoro::Task<void> open(QWidget* context, QWidget* view) const;
  // The user's theme mode in words: "跟随系统", "浅色" or "深色"; followed by `ref`.
  QString themeModeLabel(container::WidgetWatcher& ref) const;
  static QString themeModeLabel(models::ThemeMode mode);
};

// The one adapter.
extern const container::Provider<const XbNativePageAdapter*> xbNativePageAdapterProvider;

}  // namespace korvel::xboard
