#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>
#include <memory>
#include <string>
#include <utility>
#include <vector>


#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/custom_state.h"
#include "korvel_app/providers/database.h"
#include "platform/async/microtask.h"
#include "platform/async/stream.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers {
namespace {

using container::ProviderContainer;
using container::Ref;
using models::CustomProfileIssues;
using models::CustomProxy;
using models::ProxyGroup;

ProxyGroup group(std::int64_t id, std::string name, std::vector<std::string> members) {
  ProxyGroup g;
  g.id = id;
  g.name = std::move(name);
  g.proxies = List<std::string>(std::move(members));
  return g;
}

// A group of `members` entries, one of them naming the missing proxy `ghost`.
ProxyGroup groupWithGhost(std::size_t members, const std::string& ghost) {
  std::vector<std::string> names(members - 1, "DIRECT");
  names.push_back(ghost);
  return group(1, "Out", std::move(names));
}

// The ghost named by the group's missing-proxies issue, or "" without one.
std::string ghostOf(const CustomProfileIssues& issues) {
  const auto* group = issues.proxyGroups.find(1);
  if (!group) return "";
  for (const auto& issue : *group)
    if (const auto* missing = issue.as<models::MissingProxiesIssue>()) return missing->names.front();
  return "";
}

// Keeps every thread of the background workers' pool waiting, so that a background check
// starts only once the test lets it. The semaphores outlive the holder: a released thread may
// still be leaving its wait when the holder goes.
class BusyWorkers {
 public:
  BusyWorkers() : _count(QThreadPool::globalInstance()->maxThreadCount()) {
    for (int i = 0; i < _count; ++i) {
      QThreadPool::globalInstance()->start([started = _started, gate = _gate] {
        started->release();
        gate->acquire();
      });
    }
    _started->acquire(_count);
  }
  ~BusyWorkers() { release(); }
  void release() {
    if (std::exchange(_released, true)) return;
    _gate->release(_count);
  }

 private:
  int _count;
  bool _released = false;
  std::shared_ptr<QSemaphore> _started = std::make_shared<QSemaphore>();
  std::shared_ptr<QSemaphore> _gate = std::make_shared<QSemaphore>();
};

class CustomIssuesTest : public ::testing::Test {
 protected:
  CustomIssuesTest()
      : container({proxyGroupsProvider(7).overrideWithBuild([this](Ref, ProxyGroups&) { return groups.stream(); }),
                   customProxiesProvider.overrideWithBuild([this](Ref, CustomProxies&) { return proxies.stream(); }),
                   proxyDialersProvider(7).overrideWithBuild([this](Ref, ProxyDialers&) { return dialers.stream(); }),
                   clashProvidersProvider.overrideWithBuild([this](Ref, ClashProviders&) { return providers.stream(); }),
                   profileRulesProvider(7).overrideWithBuild([this](Ref, ProfileRules&) { return rules.stream(); }),
                   profilesProvider.overrideWithBuild([](Ref, Profiles&) { return List<models::Profile>{}; }),
                   coreHandlerProvider.overrideWithBuild(
                       [core = core](Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; })}) {
    subscription = container.listen(customProfileIssuesProvider(7),
                                    [this](const CustomProfileIssues& issues) { published.push_back(ghostOf(issues)); });
  }

  void load(ProxyGroup first, std::size_t ruleCount = 0) {
    groups.add(List<ProxyGroup>{std::move(first)});
    proxies.add(List<CustomProxy>{});
    dialers.add(DialerTargets{});
    providers.add(List<models::ClashProvider>{});
    setRules(ruleCount);
  }
  void setRules(std::size_t count) {
    std::vector<models::Rule> list;
    for (std::size_t i = 0; i < count; ++i)
      list.push_back(models::Rule{.id = static_cast<std::int64_t>(i + 1), .ruleAction = models::RuleAction::MATCH,
                                  .ruleTarget = "DIRECT"});
    rules.add(List<models::Rule>(std::move(list)));
    async::drainMicrotasks();
  }
  std::string shown() { return ghostOf(container.read(customProfileIssuesProvider(7))); }
  void waitForShown(const std::string& ghost) {
    EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return shown() == ghost; }, korvel::testing::kSafetyTimeout))
        << "still " << shown();
  }

  async::StreamController<List<ProxyGroup>> groups;
  async::StreamController<List<CustomProxy>> proxies;
  async::StreamController<DialerTargets> dialers;
  async::StreamController<List<models::ClashProvider>> providers;
  async::StreamController<List<models::Rule>> rules;
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  ProviderContainer container;
  std::vector<std::string> published;
  Subscription subscription;
};

TEST_F(CustomIssuesTest, SmallProfilesAreCheckedAtOnceLargeOnesInTheBackground) {
  EXPECT_EQ(container.read(customProfileIssuesProvider(7)), CustomProfileIssues{});  // still loading

  BusyWorkers workers;
  load(groupWithGhost(1999, "first"));
  EXPECT_EQ(shown(), "first");

  // One rule more reaches 2,000 units: the previous issues stand until the worker answers.
  setRules(1);
  groups.add(List<ProxyGroup>{groupWithGhost(1999, "second")});
  async::drainMicrotasks();
  EXPECT_EQ(shown(), "first");
  workers.release();
  waitForShown("second");
}

TEST_F(CustomIssuesTest, AnEditDuringABackgroundCheckPublishesOnlyTheNewestResult) {
  BusyWorkers workers;
  load(groupWithGhost(20000, "older"));
  groups.add(List<ProxyGroup>{groupWithGhost(20000, "middle")});
  async::drainMicrotasks();
  groups.add(List<ProxyGroup>{groupWithGhost(20000, "newest")});
  async::drainMicrotasks();
  workers.release();
  waitForShown("newest");
  // Give a stale result every chance to arrive late.
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(published, (std::vector<std::string>{"newest"}));
}

}  // namespace
}  // namespace korvel::providers
