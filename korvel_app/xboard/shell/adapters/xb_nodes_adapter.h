#pragma once

// The panel's one view of the core's proxy groups: the groups with their nodes, the line in
// use, the delay shown beside a node, the node shown as chosen in a group, and choosing one.
// It holds nothing itself: every operation reads through the caller's reference (a widget's
// watcher or a provider's ref), so that the caller follows what it read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "platform/container/any_selection.h"
#include "platform/container/container.h"
#include "platform/container/notifier.h"

namespace korvel::xboard {

enum class XbGroupKind { selector, urlTest, fallback, loadBalance, relay };

struct XbNodeItem {
  std::string name;
  std::string type;
  // The group's test URL, the same for every item of a group.
  std::optional<std::string> testUrl;
  bool operator==(const XbNodeItem&) const = default;
};

// One XbNodeItem per member of a group, in the group's order. It shares the group's member
// list rather than copying it, so that a summary of a thousand members costs no more than the
// group itself.
class XbNodeItems {
 public:
  class const_iterator {
   public:
    using value_type = XbNodeItem;
    using difference_type = std::ptrdiff_t;
    const_iterator(const XbNodeItems* items, std::size_t index) : _items(items), _index(index) {}
    XbNodeItem operator*() const { return (*_items)[_index]; }
    const_iterator& operator++() {
      ++_index;
      return *this;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    const XbNodeItems* _items;
    std::size_t _index;
  };

  XbNodeItems() = default;
  XbNodeItems(List<models::Proxy> members, std::optional<std::string> testUrl)
      : _members(std::move(members)), _testUrl(std::move(testUrl)) {}

  std::size_t size() const { return _members.size(); }
  bool empty() const { return _members.empty(); }
  XbNodeItem operator[](std::size_t i) const { return {_members[i].name, _members[i].type, _testUrl}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  std::vector<XbNodeItem> toVector() const {
    std::vector<XbNodeItem> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
    return out;
  }
  bool operator==(const XbNodeItems&) const = default;

 private:
  List<models::Proxy> _members;
  std::optional<std::string> _testUrl;
};

struct XbGroupSummary {
  std::string name;
  // Empty when the group reports none.
  std::string now;
  XbGroupKind kind = XbGroupKind::selector;
  XbNodeItems items;
  bool operator==(const XbGroupSummary&) const = default;
};

struct XbNodesView {
  bool isGlobal = false;
  // "GLOBAL" in global mode, else the proxies view's current group.
  std::optional<std::string> currentGroupName;
  // Empty when there are no lines.
  std::vector<XbGroupSummary> groups;
  bool operator==(const XbNodesView&) const = default;
};

// The group and the line in use; both none when there is none.
struct XbCurrentRoute {
  std::optional<std::string> group;
  std::optional<std::string> node;
  bool operator==(const XbCurrentRoute&) const = default;
};

// "DIRECT", "REJECT", "GLOBAL", "PASS" and "COMPATIBLE".
bool isBuiltInPolicyName(std::string_view name);

XbGroupSummary toGroupSummary(const models::Group& group);
XbNodesView nodesViewOf(const models::ProxiesTabState& view, models::Mode mode);
// Walks from the entry group of `mode` along the current members (the user's choice where
// the group takes one) to the line in use. A built-in policy counts only where the user chose
// it; a cycle stops at the first group seen again.
XbCurrentRoute currentRouteOf(const List<models::Group>& groups, models::Mode mode,
                              const models::SelectedMap& selected);

namespace detail {

using VerifiedDelayKey = std::pair<std::string, std::optional<std::string>>;
using VerifiedDelayMap = std::map<VerifiedDelayKey, std::int64_t>;

// Delays measured under the current verified route, sign-in and profile; emptied when any of
// them changes. -1: the test failed.
class VerifiedDelays final : public container::Notifier<VerifiedDelayMap> {
 public:
  VerifiedDelayMap build() override;
  void record(const VerifiedDelayKey& key, std::int64_t delay);
};
extern const container::NotifierProvider<VerifiedDelays> verifiedNodeDelaysProvider;

// Reads without following, for callers that hold the container itself.
struct ContainerReader {
  container::ProviderContainer& container;
  template <class L>
  typename L::Value watch(const L& listenable) {
    return container.read(listenable);
  }
};

}  // namespace detail

class XbNodesAdapter {
 public:
  template <class Ref>
  static XbNodesView nodesView(Ref& ref) {
    const models::ProxiesTabState view = ref.watch(providers::proxiesTabStateProvider);
    return nodesViewOf(view, ref.watch(modeOf()));
  }

  template <class Ref>
  static XbCurrentRoute currentRoute(Ref& ref) {
    const models::Mode mode = ref.watch(modeOf());
    const List<models::Group> groups = ref.watch(providers::groupsProvider);
    return currentRouteOf(groups, mode, ref.watch(providers::selectedMapProvider));
  }

  // Before any verified route the application's delays; afterwards only delays verified under
  // the current one. In milliseconds, -1 for a failed test.
  template <class Ref>
  static std::optional<std::int64_t> delayOf(Ref& ref, const std::string& node,
                                             const std::optional<std::string>& testUrl) {
    if (ref.watch(verifiedRouteEpochProvider) == 0)
      return ref.watch(providers::delayProvider(providers::ProxyDelayKey{node, testUrl}));
    return ref.watch(detail::verifiedNodeDelaysProvider.select(
        [key = detail::VerifiedDelayKey{node, testUrl}](const detail::VerifiedDelayMap& delays) {
          auto it = delays.find(key);
          return it == delays.end() ? std::optional<std::int64_t>() : std::optional<std::int64_t>(it->second);
        }));
  }

  template <class Ref>
  static std::optional<std::string> selectedNodeName(Ref& ref, const std::string& group) {
    std::optional<std::string> fixed = ref.watch(providers::proxyNameProvider(group));
    std::optional<std::string> selected = ref.watch(providers::selectedProxyNameProvider(group));
    if (fixed && !fixed->empty()) return fixed;
    return selected;
  }

  // The user has not fixed a member of the group.
  template <class Ref>
  static bool isAutoSelection(Ref& ref, const std::string& group) {
    const std::optional<std::string> fixed = ref.watch(providers::proxyNameProvider(group));
    return !fixed || fixed->empty();
  }

  // Hands the choice to the proxies action and measures the chosen line; choosing the fixed
  // member of an automatic group again hands the choice back to the core.
  static void selectNode(container::ProviderContainer& container, const std::string& group, const std::string& node,
                         bool automatic);

  // The current line's latency: three probes, the best positive one. `active`, when given,
  // must stay true for the result to count; `explicitNode` measures that line instead of the
  // one in use (and ignores the selection that chose it).
  static QCoro::Task<> measureCurrentLatency(container::ProviderContainer& container,
                                             std::function<bool()> active = {}, std::string explicitNode = {});

  // One test of the node; its result becomes a verified delay (-1 without a value) when the
  // verified route (not 0), the sign-in and the profile stayed what they were while it ran.
  static QCoro::Task<std::optional<models::Delay>> verifyNode(container::ProviderContainer& container,
                                                              std::string node, std::optional<std::string> testUrl,
                                                              std::string type);

  // Reported after each member: (members done, members in total).
  using GroupProgress = std::function<void(int done, int total)>;
  static constexpr int kGroupTestConcurrency = 10;
  static constexpr int kGroupTestAttempts = 3;
  // Tests every member of the named group of the proxies view, ten at a time and up to three
  // times each, and marks a member that never answered as failed. Nothing is recorded, and no
  // progress reported, once the route, the sign-in or the profile changed. Fails with
  // std::invalid_argument "group not found: <name>" for a group the view does not hold.
  static QCoro::Task<> testGroup(container::ProviderContainer& container, std::string group,
                                 GroupProgress progress);

  static container::AnySelection<models::Mode> modeOf();
};

}  // namespace korvel::xboard
