#pragma once

// The exit address as the panel shows it: a notifier that looks it up again whenever the way
// out may have changed (the proxy turned on or off, another node, another route), only while
// the application is visible, and the support chat's copy of it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/xboard/services/xb_update_region.h"
#include "platform/base/subscription.h"
#include "platform/container/notifier.h"
#include "platform/container/providers.h"

namespace korvel::xboard {

struct XbExitIpState {
  bool loading = true;
  bool failed = false;
  std::optional<XbExitIpResult> result;
  bool operator==(const XbExitIpState&) const = default;
};

// The address the support agent is told: only a public IPv4 address in its canonical form with
// the country "CN"; none for anything else.
std::optional<std::string> supportExitIpOf(const std::optional<XbExitIpResult>& result);

// Written only by the exit address notifier; auto-disposed.
class SupportExitIp : public providers::StateNotifier<std::optional<std::string>> {
 public:
  std::optional<std::string> build() override { return std::nullopt; }
  void set(std::optional<std::string> ip) { setState(std::move(ip)); }
};
extern const container::NotifierProvider<SupportExitIp> supportExitIpProvider;

using XbExitIpProbeFactory = std::function<std::shared_ptr<XbExitIpProbe>()>;
using XbUpdateRegionLookupFactory = std::function<std::shared_ptr<XbUpdateRegionLookup>()>;

// The notifier makes its probes only through this, so that tests choose the sources.
extern const container::Provider<XbExitIpProbeFactory> xbExitIpProbeFactoryProvider;
extern const container::Provider<XbUpdateRegionLookupFactory> xbUpdateRegionLookupFactoryProvider;

// Auto-disposed. Every refresh voids the lookup before it (generations); the lookup starts
// 300 ms after the refresh unless it is immediate, and only while the application is visible:
// a refresh while hidden waits for the application to show again.
class XbExitIpNotifier : public providers::StateNotifier<XbExitIpState> {
 public:
  XbExitIpState build() override;

  // `preserveResult`: the result shown stays while the new one is looked up.
  void refresh(bool immediate = false, bool preserveResult = false);

 private:
  void _cancelRound();
  void _startLookup(std::int64_t generation);
  QCoro::Task<> _lookup(std::int64_t generation);
  bool _visible() const;
  void _setSupportIp(std::optional<std::string> ip);

  std::shared_ptr<XbExitIpProbe> _probe;
  std::int64_t _probeGeneration = -1;
  Subscription _startTimer;
  std::int64_t _generation = 0;
  bool _stale = true;
  bool _refreshedSinceBuild = false;
  bool _registered = false;
};

extern const container::NotifierProvider<XbExitIpNotifier> xbExitIpProvider;

}  // namespace korvel::xboard
