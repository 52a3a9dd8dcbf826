#include "platform/container/widget_watcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

#include "platform/async/before_frame.h"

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

namespace {

// The watchers of the application's thread with a refresh scheduled.
std::vector<QPointer<WidgetWatcher>>& scheduledWatchers() {
  static std::vector<QPointer<WidgetWatcher>> watchers;
  return watchers;
}

void refreshScheduled(WidgetWatcher& watcher) {
  if (!watcher.isRefreshScheduled()) return;
  try {
    watcher.refreshNow();
  } catch (...) {
    detail::reportCallbackFailure("widget refresh", std::current_exception());
  }
}

}  // namespace

void WidgetWatcher::scheduleRefresh() {
  if (_scheduled) return;
  _scheduled = true;
  if (QCoreApplication::instance() && thread() == QCoreApplication::instance()->thread()) {
    static const bool added = [] {
      // A frame shows what the state was when it began: the refreshes scheduled go first.
      async::runBeforeEachFrame(async::FrameStage::builds, [] {
        // A few rounds for the refreshes a refresh sets off; a watcher that keeps scheduling
        // itself goes on in later turns, as it would have.
        bool refreshed = false;
        for (int round = 0; round < 4 && !scheduledWatchers().empty(); ++round) {
          const std::vector<QPointer<WidgetWatcher>> due = std::exchange(scheduledWatchers(), {});
          for (const QPointer<WidgetWatcher>& watcher : due) {
            if (!watcher || !watcher->isRefreshScheduled()) continue;
            refreshScheduled(*watcher);
            refreshed = true;
          }
        }
        // What the refreshes built is laid out before it is painted.
        if (refreshed) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      });
      return true;
    }();
    (void)added;
    scheduledWatchers().emplace_back(this);
  }
  // A queued call runs on a later turn of the loop, after the current events and microtasks;
  // it is dropped if the watcher (with its widget) is gone by then.
  QMetaObject::invokeMethod(
      this,
      [this] { refreshScheduled(*this); },
      Qt::QueuedConnection);
}

}  // namespace korvel::container
