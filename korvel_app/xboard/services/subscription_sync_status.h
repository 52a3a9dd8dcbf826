#pragma once

// What the screens follow of the subscription sync: the last outcome of the current sign-in
// with a counter of reports, the nodes tab's read phase, and the subscription it holds while
// it was found expired or used up. All three reset when the sign-in state changes; a report of
// an earlier sign-in never lands.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "korvel_app/models/enums.h"
#include "korvel_app/xboard/models/xb_domain_subscription.h"
#include "platform/records/datetime.h"

namespace korvel::xboard {

using models::NodeReadPhase;
using models::XbSyncOutcome;

class NodeReadPhaseNotifier {
 public:
  NodeReadPhase state() const { return _state; }
  void set(NodeReadPhase phase) {
    _state = phase;
    if (_onChange) _onChange(_state);
  }
  void authStateChanged() { set(NodeReadPhase::idle); }
  // Told of every phase set from now on.
  void onChange(std::function<void(NodeReadPhase)> observer) { _onChange = std::move(observer); }

 private:
  NodeReadPhase _state = NodeReadPhase::idle;
  std::function<void(NodeReadPhase)> _onChange;
};

struct SubscriptionSyncStatus {
  XbSyncOutcome outcome;
  std::uint64_t revision;
  bool operator==(const SubscriptionSyncStatus&) const = default;
};

class SubscriptionSyncStatusNotifier {
 public:
  // `sessionGeneration`: the sign-in state's current generation.
  SubscriptionSyncStatusNotifier(std::function<std::uint64_t()> sessionGeneration, NodeReadPhaseNotifier& phase)
      : _sessionGeneration(std::move(sessionGeneration)), _phase(phase) {}

  const std::optional<SubscriptionSyncStatus>& state() const { return _state; }
  // Grows with every stored report.
  std::uint64_t reportCount() const { return _reports; }

  void report(XbSyncOutcome outcome, std::uint64_t revision);
  void authStateChanged() { _state.reset(); }

 private:
  std::function<std::uint64_t()> _sessionGeneration;
  NodeReadPhaseNotifier& _phase;
  std::optional<SubscriptionSyncStatus> _state;
  std::uint64_t _reports = 0;
};

class NodeProfileHold {
 public:
  NodeProfileHold(std::function<std::uint64_t()> sessionGeneration, std::function<bool()> authenticated)
      : _sessionGeneration(std::move(sessionGeneration)), _authenticated(std::move(authenticated)) {}

  const std::optional<XbDomainSubscription>& held() const { return _held; }
  std::optional<std::uint64_t> heldRevision() const { return _revision; }
  void hold(XbDomainSubscription subscription, std::uint64_t revision);
  // Fresh account data of `revision`: still expired or used up, it is held instead; otherwise
  // the hold is released.
  void refreshHeld(std::uint64_t revision, const XbDomainSubscription& data, DateTime now = DateTime::now());
  void authStateChanged();

 private:
  std::function<std::uint64_t()> _sessionGeneration;
  std::function<bool()> _authenticated;
  std::optional<XbDomainSubscription> _held;
  std::optional<std::uint64_t> _revision;
};

}  // namespace korvel::xboard
