#include "korvel_app/shell/connectivity.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QObject>
#include <algorithm>

#include "korvel_app/common/debounce.h"
#include "korvel_app/common/network_interfaces.h"
#include "korvel_app/common/print.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/core.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/route_state.h"
#include "platform/async/clock.h"
#include "platform/base/subscription.h"
#include "platform/container/container.h"

namespace korvel::shell {

namespace {

bool isTunnelName(const QString& name) {
  for (const char* prefix : {"tun", "utun", "wg", "ppp", "ipsec", "tap"})
    if (name.startsWith(QLatin1String(prefix))) return true;
  return false;
}

}  // namespace

bool ConnectivityReport::hasVpn() const { return std::find(results.begin(), results.end(), "vpn") != results.end(); }

std::string ConnectivityReport::toString() const {
  std::string text = "[";
  for (std::size_t i = 0; i < results.size(); ++i) text += (i ? ", " : "") + results[i];
  return text + "]";
}

struct ConnectivityHandler::Private {
  container::ProviderContainer& container;
  common::Debouncer& debouncer;
  async::Clock& clock;
  bool lastVpn = false;
  Subscription localIpTimer;
  std::unique_ptr<QObject> context = std::make_unique<QObject>();
};

ConnectivityHandler::ConnectivityHandler(container::ProviderContainer& container, common::Debouncer& debouncer,
                                         async::Clock& clock)
    : _d(std::make_unique<Private>(Private{.container = container, .debouncer = debouncer, .clock = clock})) {}

ConnectivityHandler::~ConnectivityHandler() = default;

void ConnectivityHandler::onConnectivityChanged(const ConnectivityReport& report) {
  using namespace providers;
  common::commonPrint().log("connectivityChanged " + report.toString());
  container::ProviderContainer& container = _d->container;
  container.read(localIpProvider.notifier())->setState(std::nullopt);
  _d->localIpTimer = _d->clock.startTimer(kLocalIpDelay, [&container] {
    container.read(localIpProvider.notifier())->setState(common::localIpAddress());
  });
  const bool vpn = report.hasVpn();
  if (vpn == _d->lastVpn) {
    auto tracker = container.read(routeTrackerProvider.notifier());
    RouteState next = tracker->state();
    ++next.hostEpoch;
    tracker->setState(next);
    _d->debouncer.call(
        models::FunctionTag::networkChange,
        [&container] { container.read(coreActionProvider.notifier())->reportNetworkChange(); }, kNetworkChangeDelay);
  }
  _d->lastVpn = vpn;
}

ConnectivityReport ConnectivityHandler::currentReport() {
  ConnectivityReport report;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    const auto flags = interface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack)) continue;
    std::string kind;
    if (isTunnelName(interface.name())) kind = "vpn";
    else if (interface.type() == QNetworkInterface::Wifi) kind = "wifi";
    else if (interface.type() == QNetworkInterface::Ethernet) kind = "ethernet";
    else kind = "other";
    if (std::find(report.results.begin(), report.results.end(), kind) == report.results.end())
      report.results.push_back(kind);
  }
  if (report.results.empty()) report.results.push_back("none");
  return report;
}

bool ConnectivityHandler::followPlatform() {
  if (!QNetworkInformation::loadDefaultBackend() || !QNetworkInformation::instance()) return false;
  _d->lastVpn = currentReport().hasVpn();
  QObject::connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, _d->context.get(),
                   [this] { onConnectivityChanged(currentReport()); });
  return true;
}

}  // namespace korvel::shell
