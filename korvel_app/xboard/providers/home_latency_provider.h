#pragma once

// The home tab's latency of the line in use. A value holds only for the route and the sign-in
// it was measured on: every change that decides the route clears it, and a test started before
// the change can no longer write its result, as each start and each clear moves the
// generation on.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/container/container.h"
#include "platform/container/notifier.h"
#include "platform/container/providers.h"
#include "platform/records/collections.h"

namespace korvel::xboard {

struct HomeLatencyState {
  // A test ran or runs since the last clear.
  bool measured = false;
  // A test runs now.
  bool testing = false;
  // In milliseconds, at least 1.
  std::optional<std::int64_t> resultMs;
  bool operator==(const HomeLatencyState&) const = default;
};

class HomeLatencyNotifier final : public container::Notifier<HomeLatencyState> {
 public:
  // Idle; cleared by every change of the route's inputs.
  HomeLatencyState build() override;
  // A new test: testing, the previous result still shown; answers the test's generation.
  std::int64_t begin();
  // Idle, and every running test made stale.
  void reset();
  bool isCurrent(std::int64_t generation) const { return mounted() && generation == _generation; }
  // Stores a test's result (none, or below 1: measured without one), only for the current test.
  void finish(std::int64_t generation, std::optional<std::int64_t> resultMs);
  std::int64_t generation() const { return _generation; }

 private:
  std::int64_t _generation = 0;
};

// Lives for the process.
extern const container::NotifierProvider<HomeLatencyNotifier> homeLatencyProvider;

// The node names being measured, counted per name so that two tests of one node keep it in
// the set until both end.
class XbMeasuringNodesNotifier final : public container::Notifier<Set<std::string>> {
 public:
  Set<std::string> build() override;
  // A measurement of `name` starts.
  void add(const std::string& name);
  // A measurement of `name` ends; the name leaves the set with its last one.
  void remove(const std::string& name);

 private:
  std::map<std::string, int> _counts;
};

extern const container::NotifierProvider<XbMeasuringNodesNotifier> xbMeasuringNodesProvider;

struct LatencyTarget {
  std::string proxyName;
  std::string testUrl;
  bool operator==(const LatencyTarget&) const = default;
};

// The line in use as the nodes tab sees it: its node name, or none.
using CurrentLineNode = std::function<std::optional<std::string>()>;

// What a latency test of `explicitNode` (or, when empty, of the current line) measures: the
// proxy its selection reaches through the groups, with the test URL of the last group on the
// way or the application's. Nothing for a built-in policy or when nothing is reached.
std::optional<LatencyTarget> resolveLatencyTarget(container::ProviderContainer& reader, const std::string& explicitNode,
                                                  const CurrentLineNode& currentLine);

}  // namespace korvel::xboard
