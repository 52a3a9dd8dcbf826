#include "korvel_app/shell/connectivity.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <functional>
#include <optional>

#ifdef Q_OS_LINUX
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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

#ifdef Q_OS_LINUX
// Calls `changed` on every change of a link or an address that the kernel announces.
bool watchInterfaceChanges(QObject* context, std::function<void()> changed) {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return false;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd, changed = std::move(changed)] {
    // The messages only say that something changed; the report reads the interfaces anew.
    char buffer[8192];
    bool any = false;
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) any = true;
    if (any) changed();
  });
  QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
  return true;
}
#else
bool watchInterfaceChanges(QObject*, std::function<void()>) { return false; }
#endif

}  // namespace

struct ConnectivityHandler::Private {
  container::ProviderContainer& container;
  common::Debouncer& debouncer;
  async::Clock& clock;
  bool lastVpn = false;
  std::optional<ConnectivityReport> lastReport;
  std::optional<ConnectivityReport> lastPlatformReport;
  async::StreamController<ConnectivityReport> reports;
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
  _d->localIpTimer = _d->clock.startTimer(kLocalIpDelay, [this] { readLocalIp(); });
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

void ConnectivityHandler::readLocalIp() {
  _d->container.read(providers::localIpProvider.notifier())->setState(common::localIpAddress());
}

void ConnectivityHandler::onPlatformReport(const ConnectivityReport& report) {
  if (_d->lastReport == report) return;
  _d->lastReport = report;
  onConnectivityChanged(report);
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
    std::string network = interface.name().toStdString();
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) network += " " + entry.ip().toString().toStdString();
    report.networks.push_back(std::move(network));
  }
  std::sort(report.networks.begin(), report.networks.end());
  if (report.results.empty()) report.results.push_back("none");
  return report;
}

bool ConnectivityHandler::followPlatform() {
  const auto changed = [this] {
    ConnectivityReport report = currentReport();
    if (_d->lastPlatformReport == report) return;
    _d->lastPlatformReport = report;
    _d->reports.add(report);
  };
  // A change is only ever read from the interfaces, so where the address watch works it is
  // enough. The toolkit's network information is the fallback: loading it loads every backend
  // it has, and with them gio and its libraries, about a megabyte of a resting process.
  const bool addresses = watchInterfaceChanges(_d->context.get(), changed);
  const bool reachability =
      !addresses && QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance();
  if (!reachability && !addresses) return false;
  // How things stand now is where changes start from, not a change itself; the Wi-Fi name
  // still needs it.
  _d->lastReport = currentReport();
  _d->lastVpn = _d->lastReport->hasVpn();
  _d->lastPlatformReport = _d->lastReport;
  _d->reports.add(*_d->lastReport);
  if (reachability)
    QObject::connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, _d->context.get(),
                     changed);
  return true;
}

async::Stream<ConnectivityReport> ConnectivityHandler::reports() const { return _d->reports.stream(); }

}  // namespace korvel::shell
