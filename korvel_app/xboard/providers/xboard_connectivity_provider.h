#pragma once

// What the panel knows of the machine's network interfaces.

#include <memory>
#include <string>

#include "platform/async/stream.h"
#include "platform/container/notifier.h"
#include "platform/container/providers.h"
#include "platform/records/collections.h"

namespace korvel::xboard {

// The interface kinds of a connectivity report ("wifi", "ethernet", "vpn", "none", ...).
using InterfaceKinds = List<std::string>;

// The platform's connectivity monitor as the panel needs it.
class ConnectivityMonitor {
 public:
  virtual ~ConnectivityMonitor();
  // The kinds present now.
  virtual InterfaceKinds currentKinds() = 0;
  // Every later report.
  virtual async::Stream<InterfaceKinds> changes() = 0;
};

// The process's one monitor. Without an override (the shell's reports, set up at start-up) it
// is none: the platform has no monitor.
extern const container::Provider<std::shared_ptr<ConnectivityMonitor>> xboardConnectivityClientProvider;

// The current kinds, then each report unlike the one before it. A missing monitor gives one
// empty list and ends; a failed first query gives an empty list and goes on with the reports.
extern const container::StreamProvider<InterfaceKinds> xboardConnectivityProvider;

// True exactly when the monitor reports the single kind "none".
extern const container::Provider<bool> isOfflineProvider;

// The crash-report tags "connectivity.interface" and "connectivity.online" for `kinds`.
void recordConnectivityTags(const InterfaceKinds& kinds);

// True while the connectivity monitor reports the single kind "none": the machine has no
// network interface at all. Written by the network observer only.
class InterfaceUnavailable : public container::Notifier<bool> {
 public:
  bool build() override { return false; }
  void set(bool unavailable) { setState(unavailable); }
};

extern const container::NotifierProvider<InterfaceUnavailable> interfaceUnavailableProvider;

}  // namespace korvel::xboard
