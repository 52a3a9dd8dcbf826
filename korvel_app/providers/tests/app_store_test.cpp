#include "korvel_app/providers/app.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/providers/updating_action.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::providers {
namespace {

using namespace std::chrono_literals;
using common::testing::LogCapture;
using container::FixedList;
using models::CoreStatus;
using models::DelayTestPhase;
using models::UpdatingScope;

class StoreTest : public ::testing::Test {
 protected:
  template <class P>
  auto notifier(const P& provider) {
    return container.read(provider.notifier());
  }
  void advance(std::chrono::milliseconds by) { clock.advance(by); }

  korvel::testing::ManualClock clock;
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  container::ProviderContainer container{
      {coreHandlerProvider.overrideWithBuild([core = core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> {
        return core;
      })},
      nullptr,
      &clock};
};

// ---- buffers ----

template <class T>
std::vector<T> itemsOf(const FixedList<T>& list) {
  return *list.list();
}

TEST_F(StoreTest, BuffersKeepTheNewestEntriesUpToTheirCapacityAndEveryAddIsANewState) {
  struct Case {
    std::string name;
    std::size_t capacity;
    std::function<void(int)> add;
    std::function<std::size_t()> size;
    std::function<std::string()> oldest;
  };
  const std::vector<Case> cases = {
      {"logs", kLogsCapacity,
       [&](int i) { notifier(logsProvider)->add({.payload = std::to_string(i)}); },
       [&] { return container.read(logsProvider).size(); },
       [&] { return container.read(logsProvider)[0].payload; }},
      {"dns", kDnsQueriesCapacity,
       [&](int i) { notifier(dnsQueriesProvider)->add({.domain = std::to_string(i)}); },
       [&] { return container.read(dnsQueriesProvider).size(); },
       [&] { return container.read(dnsQueriesProvider)[0].domain; }},
      {"traffic", kTrafficsCapacity,
       [&](int i) { notifier(trafficsProvider)->add({.up = double(i)}); },
       [&] { return container.read(trafficsProvider).size(); },
       [&] { return std::to_string(int(container.read(trafficsProvider)[0].up)); }},
      {"requests", kRequestsCapacity,
       [&](int i) { notifier(requestsProvider)->add({.id = std::to_string(i)}); },
       [&] { return container.read(requestsProvider).size(); },
       [&] { return container.read(requestsProvider)[0].id; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t i = 0; i < c.capacity; ++i) c.add(int(i));
    EXPECT_EQ(c.size(), c.capacity);
    EXPECT_EQ(c.oldest(), "0");
    c.add(int(c.capacity));
    EXPECT_EQ(c.size(), c.capacity);
    EXPECT_EQ(c.oldest(), "1");
  }

  int heard = 0;
  auto subscription = container.listen(logsProvider, [&](const FixedList<models::Log>&) { ++heard; });
  const auto before = container.read(logsProvider);
  notifier(logsProvider)->add({.payload = "again"});
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(container.read(logsProvider) == before);
  EXPECT_TRUE(container.read(logsProvider) == container.read(logsProvider));
}

TEST_F(StoreTest, ClearingTrafficGivesFreshEmptyStorageUnequalToTheStateBefore) {
  for (int i = 0; i < 30; ++i) notifier(trafficsProvider)->add({.up = double(i)});
  const auto before = container.read(trafficsProvider);
  notifier(trafficsProvider)->clear();
  const auto after = container.read(trafficsProvider);
  EXPECT_TRUE(after.empty());
  EXPECT_EQ(after.version(), 0);
  EXPECT_EQ(after.maxLength(), kTrafficsCapacity);
  EXPECT_FALSE(after == before);
}

TEST_F(StoreTest, TrafficUpdatesReplaceOnlyTheCountersOfMatchedConnections) {
  auto requests = notifier(requestsProvider);
  requests->add({.id = "a", .upload = 1, .download = 2});
  requests->add({.id = "b", .upload = 3, .download = 4});
  const auto before = container.read(requestsProvider);

  requests->updateTraffic({{"unknown", {.download = 9, .upload = 9}}});
  EXPECT_TRUE(container.read(requestsProvider) == before);

  requests->updateTraffic({{"a", {.download = std::nullopt, .upload = 10}}, {"gone", {.download = 1}}});
  const auto after = itemsOf(container.read(requestsProvider));
  EXPECT_EQ(after[0].upload, 10);
  EXPECT_EQ(after[0].download, 2);  // absent: kept
  EXPECT_EQ(after[1].upload, 3);
  EXPECT_EQ(after[1].download, 4);
  EXPECT_FALSE(container.read(requestsProvider) == before);
}

// ---- updating marks ----

TEST_F(StoreTest, AKeyStaysWhileAnyTokenIsHeld) {
  auto keys = notifier(updatingKeysProvider);
  const auto first = keys->begin("geo");
  const auto second = keys->begin("geo");
  EXPECT_TRUE(container.read(isUpdatingProvider("geo")));
  keys->end("geo", 12345);  // never handed out
  keys->end("geo", first);
  EXPECT_TRUE(container.read(updatingKeysProvider).contains("geo"));
  keys->end("geo", second);
  EXPECT_FALSE(container.read(updatingKeysProvider).contains("geo"));
  EXPECT_FALSE(container.read(isUpdatingProvider("geo")));
}

TEST_F(StoreTest, TheSweepAgesOnlyCoreMarksAndDropsThemAfter180Seconds) {
  LogCapture log;
  notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  container.read(updatingActionProvider);
  auto keys = notifier(updatingKeysProvider);
  keys->begin("geo_resource_MMDB", UpdatingScope::core);
  keys->begin("profile_1", UpdatingScope::local);

  advance(150s);  // five sweeps
  EXPECT_TRUE(container.read(updatingKeysProvider).contains("geo_resource_MMDB"));
  advance(30s);  // the sixth, 180 s after the mark began
  EXPECT_FALSE(container.read(updatingKeysProvider).contains("geo_resource_MMDB"));
  EXPECT_EQ(log.lines().back(), (LogCapture::Line{models::LogLevel::warning,
                                                  "[APP] discard stale updating state: geo_resource_MMDB"}));

  advance(3600s);
  EXPECT_TRUE(container.read(updatingKeysProvider).contains("profile_1"));
  keys->end("profile_1", 2);
  EXPECT_EQ(clock.pendingTimerCount(), 0u);  // nothing left to sweep
}

TEST_F(StoreTest, LosingTheCoreDropsEveryCoreMarkAtOnce) {
  notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  auto keys = notifier(updatingKeysProvider);
  keys->begin("geo_resource_ASN", UpdatingScope::core);
  keys->begin("provider_x", UpdatingScope::core);
  keys->begin("profile_1");
  notifier(coreStatusProvider)->setValue(CoreStatus::connecting);
  EXPECT_EQ(container.read(updatingKeysProvider), Set<std::string>({"profile_1"}));
}

// ---- loading marks ----

TEST_F(StoreTest, ALoadingMarkStaysOnForAtLeastOneSecond) {
  auto loading = notifier(loadingProvider(models::LoadingTag::profiles));
  loading->start();
  advance(200ms);
  loading->stop();
  advance(799ms);
  EXPECT_TRUE(container.read(loadingProvider(models::LoadingTag::profiles)));
  advance(1ms);
  EXPECT_FALSE(container.read(loadingProvider(models::LoadingTag::profiles)));

  // A new start within the rest keeps the mark when the first timer would have fired.
  loading->start();
  advance(100ms);
  loading->stop();
  advance(300ms);
  loading->start();
  advance(2s);
  EXPECT_TRUE(container.read(loadingProvider(models::LoadingTag::profiles)));

  // Stopping after the minimum switches off at once.
  loading->stop();
  EXPECT_FALSE(container.read(loadingProvider(models::LoadingTag::profiles)));
}

// ---- delay tests ----

TEST_F(StoreTest, PendingDelayTestsFollowHoldsAndRuns) {
  using Progress = PendingDelayTests::Progress;
  struct Case {
    std::string name;
    std::vector<Progress> steps;
    Map<std::string, DelayTestPhase> expected;
  };
  const std::vector<Case> cases = {
      {"start without a hold", {{.started = {"p"}}}, {}},
      {"acquired", {{.acquired = {"p"}}}, {{"p", DelayTestPhase::queued}}},
      {"acquired and started", {{.acquired = {"p"}, .started = {"p"}}}, {{"p", DelayTestPhase::running}}},
      {"finished", {{.acquired = {"p"}, .started = {"p"}}, {.finished = {"p"}}}, {}},
      {"released", {{.acquired = {"p"}}, {.released = {"p"}}}, {}},
      {"two holds, one released", {{.acquired = {"p", "p"}}, {.released = {"p"}}}, {{"p", DelayTestPhase::queued}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    container.invalidate(pendingDelayTestsProvider);
    auto tests = notifier(pendingDelayTestsProvider);
    for (const auto& step : c.steps) tests->apply(step);
    EXPECT_EQ(container.read(pendingDelayTestsProvider), c.expected);
  }

  auto tests = notifier(pendingDelayTestsProvider);
  tests->apply({.acquired = {"a", "b"}});
  int heard = 0;
  auto subscription = container.listen(pendingDelayTestsProvider, [&](const auto&) { ++heard; });
  tests->apply({.started = {"x"}});  // no phase changes
  EXPECT_EQ(heard, 0);
  tests->reset();
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(container.read(pendingDelayTestsProvider).empty());
}

TEST_F(StoreTest, AGroupUnderTestCannotBeAddedTwice) {
  auto groups = notifier(delayTestingGroupsProvider);
  EXPECT_TRUE(groups->tryAdd("Auto"));
  EXPECT_FALSE(groups->tryAdd("Auto"));
  groups->remove("Auto");
  EXPECT_TRUE(groups->tryAdd("Auto"));
}

TEST_F(StoreTest, DelaysArePublishedOnlyWhenAValueChanges) {
  auto delays = notifier(delayDataSourceProvider);
  int heard = 0;
  auto subscription = container.listen(delayDataSourceProvider, [&](const auto&) { ++heard; });
  delays->applyDelays({{.name = "a", .url = "u1", .value = 120}, {.name = "b", .url = "u2", .value = 80}});
  EXPECT_EQ(heard, 1);
  const auto first = container.read(delayDataSourceProvider);

  delays->applyDelays({{.name = "a", .url = "u1", .value = 120}, {.name = "missing", .url = "u1"}});
  EXPECT_EQ(heard, 1);

  delays->applyDelays({{.name = "a", .url = "u1", .value = std::nullopt}});
  EXPECT_EQ(heard, 2);
  const auto second = container.read(delayDataSourceProvider);
  ASSERT_TRUE(second.at("u1").contains("a"));
  EXPECT_EQ(second.at("u1").at("a"), std::nullopt);
  EXPECT_EQ(second.at("u2").at("b"), 80);
  EXPECT_EQ(&second.at("u2").entries(), &first.at("u2").entries());  // untouched URL: not copied
}

// ---- providers ----

TEST_F(StoreTest, ProvidersComeFromTheCoreAndAreReplacedByName) {
  core->answer(core::CoreMethod::providerList,
               R"([{"name":"a","type":"Proxy","count":1,"vehicle-type":"HTTP","update-at":"2024-01-01T00:00:00Z"},
                   {"name":"b","type":"Rule","count":2,"vehicle-type":"HTTP","update-at":"2024-01-01T00:00:00Z"}])");
  auto providers = notifier(providersProvider);
  korvel::testing::runUntilComplete(providers->loadFromCore());
  ASSERT_EQ(container.read(providersProvider).size(), 2u);

  auto updated = container.read(providersProvider)[1].with(&models::ExternalProvider::count, 7);
  providers->replaceProvider(updated);
  providers->replaceProvider(std::nullopt);
  providers->replaceProvider(updated.with(&models::ExternalProvider::name, "unknown"));
  EXPECT_EQ(container.read(providersProvider)[1].count, 7);
  EXPECT_EQ(container.read(providersProvider)[0].count, 1);
  EXPECT_EQ(container.read(providersProvider).size(), 2u);
}

TEST(SelectionKey, IsTheTimeInMicrosecondsAndFourLetters) {
  const std::string key = newSelectionKey();
  ASSERT_GT(key.size(), 4u);
  for (std::size_t i = 0; i < key.size() - 4; ++i) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(key[i])));
  for (std::size_t i = key.size() - 4; i < key.size(); ++i) EXPECT_TRUE(key[i] >= 'a' && key[i] <= 'z');
}

}  // namespace
}  // namespace korvel::providers
