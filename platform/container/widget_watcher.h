#pragma once

#include <QObject>
#include <functional>
#include <utility>

#include "platform/base/subscription_group.h"
#include "platform/container/container.h"

class QWidget;

namespace korvel::container {

// The way a widget follows providers. The widget's refresh function reads its inputs with
// watch(); any later change of one of them (a selection: of the selected part) schedules a
// single refresh on the next event-loop turn, however many inputs changed meanwhile, or just
// before the next frame of the application's thread when that comes first. Each
// refresh replaces the set of watched inputs. listen() adds callbacks for the widget's life.
// The watcher is a child of the widget, so its subscriptions end with it; the container must
// outlive the widget.
class WidgetWatcher : public QObject {
 public:
  WidgetWatcher(QWidget* widget, ProviderContainer& container, std::function<void()> refresh);
  ~WidgetWatcher() override;

  // Reads and follows; meant to be called from the refresh function.
  template <class L>
  typename L::Value watch(const L& listenable) {
    auto subscription = _container->listen(
        listenable, [this](const auto&...) { scheduleRefresh(); }, false,
        [this](std::exception_ptr) { scheduleRefresh(); });
    (_refreshing ? _next : _watching).add(std::move(subscription));
    return _container->read(listenable);
  }

  template <class L>
  typename L::Value read(const L& listenable) {
    return _container->read(listenable);
  }

  template <class L, class F>
  void listen(const L& listenable, F&& onChange, bool fireImmediately = false, ErrorListener onError = {}) {
    _listening.add(_container->listen(listenable, std::forward<F>(onChange), fireImmediately, std::move(onError)));
  }

  // Runs the refresh function now and keeps what it watched.
  void refreshNow();
  bool isRefreshScheduled() const { return _scheduled; }
  ProviderContainer& container() const { return *_container; }

 private:
  void scheduleRefresh();

  ProviderContainer* _container;
  std::function<void()> _refresh;
  SubscriptionGroup _watching;
  SubscriptionGroup _next;
  SubscriptionGroup _listening;
  bool _refreshing = false;
  bool _scheduled = false;
};

}  // namespace korvel::container
