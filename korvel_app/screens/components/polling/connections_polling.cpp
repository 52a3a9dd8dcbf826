#include "korvel_app/screens/components/polling/connections_polling.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel_app/common/print.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/polling/route_motion_hold_mixin.h"
#include "platform/base/describe_error.h"
#include "platform/container/container.h"

namespace korvel::screens {

namespace {

using Connections = ConnectionsPolling::Connections;

constexpr std::string_view kFeedFailure = "updateConnections error: ";
constexpr std::string_view kCardFailure = "dashboard connections error: ";

bool coreConnected(container::ProviderContainer& container) {
  return container.read(providers::coreStatusProvider) == models::CoreStatus::connected;
}

// One core call, its failure logged under `prefix` and given as none. The container is read
// before the first wait only; the handler asked is kept by the frame.
template <class T, class Call>
QCoro::Task<std::optional<T>> askCore(container::ProviderContainer* container, Call call, std::string_view prefix) {
  try {
    const std::shared_ptr<core::CoreHandlerInterface> handler = container->read(providers::coreHandlerProvider);
    QCoro::Task<T> asking = call(*handler);
    co_return co_await std::move(asking);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    common::commonPrint().log(std::string(prefix) + describeError(error), core::coreFailureLogLevel(error));
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<Connections>> askConnections(container::ProviderContainer* container,
                                                       std::string_view prefix) {
  return askCore<Connections>(container, [](core::CoreHandlerInterface& core) { return core.listConnections(); }, prefix);
}

QCoro::Task<std::optional<Connections>> readCoreConnections(container::ProviderContainer* container) {
  if (!coreConnected(*container)) co_return Connections{};
  QCoro::Task<std::optional<Connections>> reading = askConnections(container, kFeedFailure);
  co_return co_await std::move(reading);
}

bool isTcp(std::string_view network) {
  return std::ranges::equal(network, std::string_view("tcp"),
                            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

ConnectionsPolling::Rows rowsOf(const Connections& connections) {
  std::vector<models::TrackerInfo> sorted = connections.toVector();
  std::ranges::stable_sort(sorted, [](const models::TrackerInfo& a, const models::TrackerInfo& b) {
    return a.start.isAfter(b.start);
  });
  const auto tcp = std::ranges::count_if(sorted, [](const models::TrackerInfo& c) { return isTcp(c.metadata.network); });
  const auto size = static_cast<std::int64_t>(sorted.size());
  return {.connections = Connections(std::move(sorted)), .tcp = tcp, .udp = size - tcp};
}

}  // namespace

ConnectionsPolling::ConnectionsPolling(container::ProviderContainer& container, Receive receive,
                                       RouteMotionHoldMixin* hold)
    : _container(container), _receive(std::move(receive)), _hold(hold) {}

ConnectionsPolling::~ConnectionsPolling() = default;

QCoro::Task<std::optional<Connections>> ConnectionsPolling::updateConnections() {
  return readCoreConnections(&_container);
}

QCoro::Task<> ConnectionsPolling::pollConnections(ActivePollingMixin::IsCurrent isCurrent) {
  const std::weak_ptr<bool> alive = _alive;
  QCoro::Task<std::optional<Connections>> reading = readCoreConnections(&_container);
  std::optional<Connections> connections = co_await std::move(reading);
  if (alive.expired() || !isCurrent()) co_return;
  if (_receive) _receive(std::move(connections));
}

QCoro::Task<> ConnectionsPolling::closeAndRefresh(std::function<QCoro::Task<>()> close) {
  const std::weak_ptr<bool> alive = _alive;
  container::ProviderContainer* container = &_container;
  providers::GlobalState* state = container->read(providers::actionEnvironmentProvider)->state;
  auto closing = state->safeRun<void>(std::move(close), {.title = "close connections"});
  co_await std::move(closing);
  if (alive.expired()) co_return;
  QCoro::Task<std::optional<Connections>> reading = readCoreConnections(container);
  std::optional<Connections> connections = co_await std::move(reading);
  if (alive.expired()) co_return;
  if (_receive) _receive(std::move(connections));
}

bool ConnectionsPolling::knownEmpty() const {
  return _noneSince && *_noneSince == _container.read(providers::requestsProvider);
}

void ConnectionsPolling::noteRead(bool none, const Announced& announced) {
  if (none) _noneSince = announced;
  else _noneSince.reset();
}

QCoro::Task<> ConnectionsPolling::pollCount(ActivePollingMixin::IsCurrent isCurrent) {
  if (!coreConnected(_container)) {
    _count.setValue(0);
    _noneSince.reset();
    co_return;
  }
  if (knownEmpty()) co_return;
  const Announced announced = _container.read(providers::requestsProvider);
  const std::weak_ptr<bool> alive = _alive;
  QCoro::Task<std::optional<std::int64_t>> counting = askCore<std::int64_t>(
      &_container, [](core::CoreHandlerInterface& core) { return core.countConnections(); }, kCardFailure);
  const std::optional<std::int64_t> count = co_await std::move(counting);
  if (alive.expired() || !isCurrent() || !count) co_return;
  _count.setValue(*count);
  noteRead(*count == 0, announced);
}

QCoro::Task<> ConnectionsPolling::pollTable(ActivePollingMixin::IsCurrent isCurrent, bool showsConnections) {
  if (!coreConnected(_container)) {
    _count.setValue(0);
    _noneSince.reset();
    if (!_rows.value().connections.empty() && isCurrent()) showRows({});
    co_return;
  }
  if (!showsConnections) {
    QCoro::Task<> counting = pollCount(std::move(isCurrent));
    co_await std::move(counting);
    co_return;
  }
  // The rows were emptied by the read that found none.
  if (knownEmpty()) co_return;
  const Announced announced = _container.read(providers::requestsProvider);
  const std::weak_ptr<bool> alive = _alive;
  QCoro::Task<std::optional<Connections>> reading = askConnections(&_container, kCardFailure);
  const std::optional<Connections> connections = co_await std::move(reading);
  if (alive.expired() || !isCurrent() || !connections) co_return;
  Rows rows = rowsOf(*connections);
  _count.setValue(static_cast<std::int64_t>(rows.connections.size()));
  noteRead(rows.connections.empty(), announced);
  showRows(std::move(rows));
}

void ConnectionsPolling::showRows(Rows rows) {
  if (!_hold) {
    _rows.setValue(std::move(rows));
    return;
  }
  _hold->runOrHold([alive = std::weak_ptr<bool>(_alive), this, rows = std::move(rows)] {
    if (!alive.expired()) _rows.setValue(rows);
  });
}

}  // namespace korvel::screens
