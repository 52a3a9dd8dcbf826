#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"

#include <optional>
#include <utility>

#include "korvel_app/xboard/services/sentry_bootstrap.h"

namespace korvel::xboard {

namespace {

bool onlyNone(const InterfaceKinds& kinds) { return kinds.size() == 1 && kinds.front() == "none"; }

void recordUnknownTags() {
  SentryBootstrap::setTag("connectivity.interface", "unknown");
  SentryBootstrap::setTag("connectivity.online", "unknown");
}

async::Stream<InterfaceKinds> connectivityStream(std::shared_ptr<ConnectivityMonitor> monitor) {
  using Handlers = async::Stream<InterfaceKinds>::Handlers;
  return async::Stream<InterfaceKinds>([monitor = std::move(monitor)](Handlers handlers) -> Subscription {
    if (!monitor) {
      recordUnknownTags();
      if (handlers.onData) handlers.onData({});
      if (handlers.onDone) handlers.onDone();
      return {};
    }
    InterfaceKinds first;
    try {
      first = monitor->currentKinds();
      recordConnectivityTags(first);
    } catch (...) {
      recordUnknownTags();
      first = {};
    }
    if (handlers.onData) handlers.onData(first);

    struct Follow {
      InterfaceKinds last;
      Subscription changes;
      bool ended = false;
    };
    auto follow = std::make_shared<Follow>();
    follow->last = first;
    std::weak_ptr<Follow> weak = follow;
    Handlers inner;
    inner.onData = [weak, onData = handlers.onData](InterfaceKinds kinds) {
      auto state = weak.lock();
      if (!state || state->ended || kinds == state->last) return;
      state->last = kinds;
      recordConnectivityTags(kinds);
      if (onData) onData(std::move(kinds));
    };
    inner.onError = [weak, onError = handlers.onError, onDone = handlers.onDone](std::exception_ptr error) {
      auto state = weak.lock();
      if (!state || state->ended) return;
      state->ended = true;
      // Cancelled after the handlers have run: cancelling first would free them.
      Subscription changes = std::move(state->changes);
      if (onError) onError(error);
      if (onDone) onDone();
    };
    follow->changes = monitor->changes().listen(std::move(inner));
    return Subscription([follow] {
      follow->ended = true;
      follow->changes = {};
    });
  });
}

}  // namespace

ConnectivityMonitor::~ConnectivityMonitor() = default;

void recordConnectivityTags(const InterfaceKinds& kinds) {
  const bool none = onlyNone(kinds);
  SentryBootstrap::setTag("connectivity.interface", none ? "none" : "present");
  SentryBootstrap::setTag("connectivity.online", none ? "false" : "unknown");
}

const container::Provider<std::shared_ptr<ConnectivityMonitor>> xboardConnectivityClientProvider(
    "xboardConnectivityClientProvider",
    [](container::Ref) -> std::shared_ptr<ConnectivityMonitor> { return nullptr; });

const container::StreamProvider<InterfaceKinds> xboardConnectivityProvider(
    "xboardConnectivityProvider",
    [](container::Ref ref) { return connectivityStream(ref.watch(xboardConnectivityClientProvider)); });

const container::Provider<bool> isOfflineProvider("isOfflineProvider", [](container::Ref ref) {
  const container::AsyncValue<InterfaceKinds> value = ref.watch(xboardConnectivityProvider);
  return value.isData() && onlyNone(value.requireValue());
});

const container::NotifierProvider<InterfaceUnavailable> interfaceUnavailableProvider("interfaceUnavailableProvider");

}  // namespace korvel::xboard
