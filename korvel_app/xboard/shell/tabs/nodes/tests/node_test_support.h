#pragma once

// A container for the nodes tests: a core whose delay tests wait until the test answers them
// by name, the groups the proxies view lists, a sign-in and the verified route epoch.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/home_latency_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/shell/adapters/xb_nodes_adapter.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard::nodestest {

using namespace std::chrono_literals;

// Delay tests wait for the test's answer (unless `answerAt` answers them at once); every
// other call answers null.
class HeldDelayCore : public core::CoreHandlerInterface {
 public:
  using Answer = std::variant<std::int64_t, core::CoreErrorCode>;
  struct Waiting {
    std::string name;
    std::string url;
    async::Completer<Answer> gate;
  };

  QCoro::Task<core::CoreResult> invoke(core::CoreMethod method, AnyValue arguments, std::optional<Duration>) override {
    const Json args = arguments.json();
    if (method != core::CoreMethod::proxyTestDelay) co_return core::CoreResult(Json());
    const std::string name = args.value("proxy-name", "");
    const std::string url = args.value("test-url", "");
    tested.push_back(name);
    Answer answer;
    if (answerAt) {
      answer = *answerAt;
    } else {
      async::Completer<Answer> gate;
      waiting.push_back({name, url, gate});
      answer = co_await gate;
    }
    if (const auto* code = std::get_if<core::CoreErrorCode>(&answer))
      throw core::CoreMethodException(*code, "failed");
    co_return core::CoreResult(Json{{"name", name}, {"url", url}, {"value", std::get<std::int64_t>(answer)}});
  }

  // Answers the oldest waiting test of `name`; false when none waits.
  bool answer(const std::string& name, Answer answer) {
    auto it = std::find_if(waiting.begin(), waiting.end(), [&](const Waiting& w) { return w.name == name; });
    if (it == waiting.end()) return false;
    async::Completer<Answer> gate = it->gate;
    waiting.erase(it);
    gate.complete(answer);
    return true;
  }
  int testsOf(const std::string& name) const { return int(std::count(tested.begin(), tested.end(), name)); }

  std::vector<Waiting> waiting;
  std::vector<std::string> tested;
  std::optional<Answer> answerAt;
};

inline models::Group group(const std::string& name, models::GroupType type, std::vector<std::string> members,
                           std::optional<std::string> testUrl = std::nullopt) {
  models::Group g;
  g.name = name;
  g.type = type;
  g.hidden = false;
  g.testUrl = std::move(testUrl);
  std::vector<models::Proxy> all;
  for (auto& m : members) all.push_back(models::Proxy{.name = m, .type = "Shadowsocks"});
  g.all = List<models::Proxy>(std::move(all));
  return g;
}

inline std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

// The user's choices by group, set by the test.
class TestSelections : public container::Notifier<models::SelectedMap> {
 public:
  models::SelectedMap build() override { return {}; }
  void set(models::SelectedMap map) { setState(std::move(map)); }
};
inline const container::NotifierProvider<TestSelections> testSelectionsProvider("testSelectionsProvider");

struct NodesFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  std::shared_ptr<HeldDelayCore> core = std::make_shared<HeldDelayCore>();
  container::ProviderContainer container{
      {providers::coreHandlerProvider.overrideWithBuild(
          [this](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; }),
       providers::selectedMapProvider.overrideWithBuild(
           [](container::Ref ref) { return ref.watch(testSelectionsProvider); })},
      nullptr,
      &clock};
  // What the views keep alive in the application.
  Subscription keepVerified = container.listen(detail::verifiedNodeDelaysProvider, [](const auto&) {});
  Subscription keepMeasuring = container.listen(xbMeasuringNodesProvider, [](const auto&) {});
  Subscription keepPending = container.listen(providers::pendingDelayTestsProvider, [](const auto&) {});

  void settle() {
    for (int i = 0; i < 3; ++i) {
      clock.advance(0ms);
      QCoreApplication::processEvents();
    }
  }
  void signIn() {
    auto session = container.read(authStateProvider.notifier())->session();
    ASSERT_TRUE(korvel::testing::runUntilComplete(session->establish(std::nullopt, std::string("token-a"))));
    settle();
  }
  void signOut() {
    auto session = container.read(authStateProvider.notifier())->session();
    korvel::testing::runUntilComplete(session->logout());
    settle();
  }
  void select(models::SelectedMap map) {
    container.read(testSelectionsProvider.notifier())->set(std::move(map));
    settle();
  }
  void bumpEpoch() {
    container.read(verifiedRouteEpochProvider.notifier())->bump();
    settle();
  }
  void setGroups(List<models::Group> groups) {
    container.read(providers::groupsProvider.notifier())->setState(std::move(groups));
    settle();
  }
  // Answers the waiting test of `name`, and lets what it resumed run.
  void answer(const std::string& name, HeldDelayCore::Answer value) {
    ASSERT_TRUE(core->answer(name, value)) << "no test of " << name << " waits";
    settle();
  }
  std::string defaultUrl() { return container.read(providers::realTestUrlProvider(std::nullopt)); }
  // The application's delay of `name` under `url` (the default URL when none).
  std::optional<std::int64_t> appDelay(const std::string& name, std::optional<std::string> url = std::nullopt) {
    const auto delays = container.read(providers::delayDataSourceProvider);
    const auto* byProxy = delays.find(url.value_or(defaultUrl()));
    const auto* value = byProxy ? byProxy->find(name) : nullptr;
    return value ? *value : std::nullopt;
  }
  std::optional<std::int64_t> verified(const std::string& name, std::optional<std::string> url = std::nullopt) {
    const auto map = container.read(detail::verifiedNodeDelaysProvider);
    auto it = map.find({name, url});
    return it == map.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
  }
};

}  // namespace korvel::xboard::nodestest
