#include "platform/container/widget_watcher.h"

#include <QMetaObject>
#include <QWidget>

namespace korvel::container {

WidgetWatcher::WidgetWatcher(QWidget* widget, ProviderContainer& container, std::function<void()> refresh)
    : QObject(widget), _container(&container), _refresh(std::move(refresh)) {}

WidgetWatcher::~WidgetWatcher() = default;

void WidgetWatcher::refreshNow() {
  _scheduled = false;
  _refreshing = true;
  _next.cancel();
  try {
    if (_refresh) _refresh();
  } catch (...) {
    _refreshing = false;
    // Keep following what was watched before the failure as well, so a fix is noticed.
    _watching.append(std::move(_next));
    throw;
  }
  _refreshing = false;
  // The new subscriptions exist before the old ones end, so nothing is disposed between.
  _watching = std::move(_next);
}

void WidgetWatcher::scheduleRefresh() {
  if (_scheduled) return;
  _scheduled = true;
  // A queued call runs on a later turn of the loop, after the current events and microtasks;
  // it is dropped if the watcher (with its widget) is gone by then.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!_scheduled) return;
        try {
          refreshNow();
        } catch (...) {
          detail::reportCallbackFailure("widget refresh", std::current_exception());
        }
      },
      Qt::QueuedConnection);
}

}  // namespace korvel::container
