#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/async/microtask.h"
#include "platform/container/any_selection.h"
#include "platform/container/providers.h"
#include "platform/testsupport/log_hook_capture.h"
#include "platform/testsupport/manual_clock.h"

namespace {

using namespace korvel::container;
using korvel::Subscription;
using korvel::async::drainMicrotasks;
using namespace std::chrono_literals;

// ---- providers of the tests ----

class Counter : public AutoDisposeNotifierMixin<Notifier<int>> {
 public:
  int build() override { return 0; }
  void increment() { setState(state() + 1); }
};
inline const auto counterProvider = NotifierProvider<Counter>("counterProvider");

// Normalises what it stores, as a settings notifier may: "direct" becomes "rule".
class Mode : public AutoDisposeNotifierMixin<Notifier<std::string>> {
 public:
  std::string build() override { return "rule"; }
  void setValue(std::string next) override { setState(next == "direct" ? "rule" : std::move(next)); }
};
inline const auto modeProvider = NotifierProvider<Mode>("modeProvider");

struct Settings {
  int port = 0;
  std::string host;
  bool operator==(const Settings&) const = default;
};
class SettingsNotifier : public AutoDisposeNotifierMixin<Notifier<Settings>> {
 public:
  Settings build() override { return {7890, "localhost"}; }
};
inline const auto settingsProvider = NotifierProvider<SettingsNotifier>("settingsProvider");

int doubledBuilds = 0;
inline const auto doubledProvider = Provider<int>("doubledProvider", [](Ref ref) {
  ++doubledBuilds;
  return ref.watch(counterProvider) * 2;
});

// A family keyed by a record of two fields.
struct DelayKey {
  std::string proxyName;
  std::optional<std::string> testUrl;
  bool operator==(const DelayKey&) const = default;
  std::string toString() const {
    return "DelayKey(proxyName: " + proxyName + ", testUrl: " + testUrl.value_or("null") + ")";
  }
};

}  // namespace

template <>
struct std::hash<DelayKey> {
  std::size_t operator()(const DelayKey& k) const {
    return std::hash<std::string>{}(k.proxyName) * 31 + std::hash<std::string>{}(k.testUrl.value_or(""));
  }
};

namespace {

// A key that brings its own hash.
struct GroupKey {
  int profileId = 0;
  std::string group;
  bool operator==(const GroupKey&) const = default;
  std::size_t hashValue() const { return std::hash<std::string>{}(group) + static_cast<std::size_t>(profileId); }
};

class Delay : public FamilyNotifier<std::optional<int>, DelayKey> {
 public:
  std::optional<int> build(const DelayKey&) override { return std::nullopt; }
  void set(int delay) { setState(delay); }
};
inline const auto delayProvider = NotifierProviderFamily<Delay>("delayProvider", Lifetime::autoDispose);

enum class QueryTag { proxies, requests };

class Query : public AutoDisposeNotifierMixin<FamilyNotifier<std::string, QueryTag>> {
 public:
  std::string build(const QueryTag&) override { return ""; }
};
inline const auto queryProvider = NotifierProviderFamily<Query>("queryProvider", Lifetime::autoDispose);

class Loading : public FamilyNotifier<bool, int> {
 public:
  bool build(const int&) override { return false; }
  void start() { setState(true); }
};
inline const auto loadingProvider = NotifierProviderFamily<Loading>("loadingProvider");

// An editing-scope notifier: meaningful only where an editor overrides it.
class EditedRule : public AutoDisposeNotifierMixin<Notifier<std::string>> {
 public:
  std::string build() override { throwMustBeOverridden(ref()); }
};
inline const auto ruleProvider = NotifierProvider<EditedRule>("ruleProvider", Lifetime::autoDispose);

class SetupAction : public Notifier<void> {
 public:
  void build() override {}
  int apply() { return ++applied; }
  int applied = 0;
};
inline const auto setupActionProvider = NotifierProvider<SetupAction>("setupActionProvider");

TEST(ProviderContainer, NotifierListenersHearOnlyRealChangesBeforeTheSetterReturns) {
  ProviderContainer container;
  std::vector<std::pair<std::optional<int>, int>> heard;
  auto sub = container.listen(counterProvider, [&](const std::optional<int>& previous, const int& next) {
    heard.emplace_back(previous, next);
  });
  auto counter = container.read(counterProvider.notifier());
  counter->increment();
  EXPECT_EQ(heard, (std::vector<std::pair<std::optional<int>, int>>{{0, 1}}));
  counter->setState(1);
  counter->updateState([](int v) { return v; });
  EXPECT_EQ(heard.size(), 1u);
  counter->setValue(5);
  EXPECT_EQ(heard.back(), (std::pair<std::optional<int>, int>{1, 5}));
  EXPECT_EQ(container.read(counterProvider), 5);
}

TEST(ProviderContainer, UpdateStateStoresOnlyADifferentResultThroughTheValueSetter) {
  ProviderContainer container;
  int settingsChanges = 0;
  int modeChanges = 0;
  auto settingsSub = container.listen(settingsProvider, [&](const Settings&) { ++settingsChanges; });
  auto modeSub = container.listen(modeProvider, [&](const std::string&) { ++modeChanges; });

  auto settings = container.read(settingsProvider.notifier());
  settings->updateState([](Settings s) { return Settings{s.port, s.host}; });  // an equal copy
  EXPECT_EQ(settingsChanges, 0);
  settings->updateState([](Settings s) { return Settings{s.port + 1, s.host}; });
  EXPECT_EQ(settingsChanges, 1);
  EXPECT_EQ(container.read(settingsProvider.select([](const Settings& s) { return s.port; })), 7891);

  auto mode = container.read(modeProvider.notifier());
  mode->updateState([](const std::string&) { return std::string("direct"); });  // normalised back to "rule"
  EXPECT_EQ(container.read(modeProvider), "rule");
  EXPECT_EQ(modeChanges, 0);
  mode->updateState([](const std::string&) { return std::string("global"); });
  EXPECT_EQ(container.read(modeProvider), "global");
  EXPECT_EQ(modeChanges, 1);
}

TEST(ProviderContainer, DerivedValuesAreLazyAndRecomputedOncePerChange) {
  ProviderContainer container;
  doubledBuilds = 0;
  EXPECT_EQ(container.read(doubledProvider), 0);
  auto counter = container.read(counterProvider.notifier());
  counter->increment();
  counter->increment();
  EXPECT_EQ(doubledBuilds, 1) << "nobody listens: nothing recomputed yet";
  EXPECT_EQ(container.read(doubledProvider), 4);
  EXPECT_EQ(container.read(doubledProvider), 4);
  EXPECT_EQ(doubledBuilds, 2);

  std::vector<int> heard;
  auto sub = container.listen(doubledProvider, [&](const int& v) { heard.push_back(v); });
  counter->increment();
  counter->increment();
  EXPECT_TRUE(heard.empty()) << "derived listeners hear after the current task";
  drainMicrotasks();
  EXPECT_EQ(heard, std::vector<int>{8});
  EXPECT_EQ(doubledBuilds, 3);
}

// a feeds b and c; d joins them. Whatever the order of recomputation, a listener of d and any
// read during notification see one consistent generation.
TEST(ProviderContainer, ListenersNeverSeeAHalfUpdatedGraph) {
  int dBuilds = 0;
  const auto b = Provider<int>("bProvider", [](Ref ref) { return ref.watch(counterProvider) + 1; });
  const auto c = Provider<int>("cProvider", [](Ref ref) { return ref.watch(counterProvider) * 10; });
  const auto d = Provider<std::pair<int, int>>("dProvider", [&](Ref ref) {
    ++dBuilds;
    return std::pair{ref.watch(b), ref.watch(c)};
  });
  ProviderContainer container;
  std::vector<std::pair<int, int>> heard;
  std::vector<int> cSeenFromCounterListener;
  auto dSub = container.listen(d, [&](const std::pair<int, int>& v) { heard.push_back(v); });
  auto counterSub = container.listen(counterProvider, [&](const int&) {
    cSeenFromCounterListener.push_back(container.read(c));
  });
  auto counter = container.read(counterProvider.notifier());
  counter->increment();
  drainMicrotasks();
  counter->increment();
  drainMicrotasks();
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{2, 10}, {3, 20}}));
  EXPECT_EQ(cSeenFromCounterListener, (std::vector<int>{10, 20}));
  EXPECT_EQ(dBuilds, 3);
}

TEST(ProviderContainer, ListenFiresAtOnceWhenAskedAndStopsWhenClosed) {
  ProviderContainer container;
  std::vector<std::pair<std::optional<int>, int>> heard;
  auto sub = container.listen(
      counterProvider, [&](const std::optional<int>& p, const int& n) { heard.emplace_back(p, n); }, true);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], (std::pair<std::optional<int>, int>{std::nullopt, 0}));
  container.read(counterProvider.notifier())->increment();
  EXPECT_EQ(heard.size(), 2u);
  sub.cancel();
  EXPECT_FALSE(sub.active());
  container.read(counterProvider.notifier())->increment();
  EXPECT_EQ(heard.size(), 2u);
}

TEST(ProviderContainer, AListenerMayCloseItsOwnSubscription) {
  ProviderContainer container;
  std::vector<std::string> heard;
  Subscription once;
  const std::string tag(64, 't');  // on the heap, so a freed capture would be noticed
  once = container.listen(counterProvider, [&once, &heard, tag](const int& v) {
    once.cancel();
    heard.push_back(tag + std::to_string(v));
  });
  auto counter = container.read(counterProvider.notifier());
  counter->increment();
  counter->increment();
  EXPECT_EQ(heard, std::vector<std::string>{tag + "1"});
}

TEST(ProviderContainer, SelectReactsOnlyWhenTheSelectedPartChanges) {
  int portBuilds = 0;
  const auto portText = Provider<std::string>("portTextProvider", [&](Ref ref) {
    ++portBuilds;
    return std::to_string(ref.watch(settingsProvider.select([](const Settings& s) { return s.port; })));
  });
  ProviderContainer container;
  std::vector<std::pair<std::optional<int>, int>> ports;
  auto sub = container.listen(
      settingsProvider.select([](const Settings& s) { return s.port; }),
      [&](const std::optional<int>& p, const int& n) { ports.emplace_back(p, n); });
  std::vector<std::string> texts;
  auto textSub = container.listen(portText, [&](const std::string& t) { texts.push_back(t); });
  auto settings = container.read(settingsProvider.notifier());

  settings->setValue({7890, "example.org"});
  drainMicrotasks();
  EXPECT_TRUE(ports.empty());
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(portBuilds, 1);

  settings->setValue({1080, "example.org"});
  drainMicrotasks();
  EXPECT_EQ(ports, (std::vector<std::pair<std::optional<int>, int>>{{7890, 1080}}));
  EXPECT_EQ(texts, std::vector<std::string>{"1080"});
  EXPECT_EQ(portBuilds, 2);
}

// Selections of providers of different states, handed out as one type.
TEST(ProviderContainer, AnySelectionReactsAsTheSelectionItHolds) {
  const auto pick = [](bool port) -> AnySelection<int> {
    if (port) return settingsProvider.select([](const Settings& s) { return s.port; });
    return counterProvider.select([](const int& count) { return count / 2; });
  };
  int halfBuilds = 0;
  const auto half = Provider<int>("halfProvider", [&](Ref ref) {
    ++halfBuilds;
    return ref.watch(pick(false));
  });
  ProviderContainer container;
  std::vector<int> ports;
  auto portSub = container.listen(pick(true), [&](const int& port) { ports.push_back(port); }, true);
  std::vector<int> halves;
  auto halfSub = container.listen(half, [&](const int& value) { halves.push_back(value); });

  auto counter = container.read(counterProvider.notifier());
  counter->increment();
  drainMicrotasks();
  EXPECT_EQ(halfBuilds, 1) << "the projection did not change";
  counter->increment();
  drainMicrotasks();
  EXPECT_EQ(halves, std::vector<int>{1});
  EXPECT_EQ(halfBuilds, 2);

  auto settings = container.read(settingsProvider.notifier());
  settings->setValue({7890, "example.org"});
  settings->setValue({1080, "example.org"});
  EXPECT_EQ(ports, (std::vector<int>{7890, 1080}));
  EXPECT_EQ(container.read(pick(true)), 1080);
}

TEST(ProviderContainer, FamilyMembersWithEqualArgumentsShareOneState) {
  ProviderContainer container;
  const DelayKey key{"proxy-a", std::nullopt};
  EXPECT_EQ(delayProvider(key), delayProvider(DelayKey{"proxy-a", std::nullopt}));
  EXPECT_EQ(delayProvider(key).hashValue(), delayProvider(DelayKey{"proxy-a", std::nullopt}).hashValue());
  EXPECT_FALSE(delayProvider(key) == delayProvider(DelayKey{"proxy-a", "http://t"}));
  EXPECT_FALSE(delayProvider(key) == queryProvider(QueryTag::proxies));

  auto keepA = container.listen(delayProvider(key), [](const std::optional<int>&) {});
  auto keepB = container.listen(delayProvider(DelayKey{"proxy-a", "http://t"}), [](const std::optional<int>&) {});
  container.read(delayProvider(DelayKey{"proxy-a", std::nullopt}).notifier())->set(120);
  EXPECT_EQ(container.read(delayProvider(key)), 120);
  EXPECT_EQ(container.read(delayProvider(DelayKey{"proxy-a", "http://t"})), std::nullopt);
  EXPECT_EQ(container.read(delayProvider(key).notifier())->arg().proxyName, "proxy-a");
}

TEST(ProviderContainer, TextFormsNameTheArgument) {
  EXPECT_EQ(counterProvider.toString(), "counterProvider");
  EXPECT_EQ(delayProvider.toString(), "delayProvider");
  EXPECT_EQ(delayProvider(DelayKey{"a", std::nullopt}).toString(), "delayProvider(proxyName: a, testUrl: null)");
  EXPECT_EQ(loadingProvider(3).toString(), "loadingProvider(3)");
  const auto groupSize = ProviderFamily<int, GroupKey>(
      "groupSizeProvider", [](Ref, const GroupKey& k) { return static_cast<int>(k.group.size()); });
  EXPECT_EQ(groupSize(GroupKey{1, "auto"}), groupSize(GroupKey{1, "auto"}));
  EXPECT_FALSE(groupSize(GroupKey{1, "auto"}) == groupSize(GroupKey{2, "auto"}));
  const auto isUpdating = ProviderFamily<bool, std::string>(
      "isUpdatingProvider", [](Ref, const std::string&) { return false; }, Lifetime::autoDispose);
  EXPECT_EQ(isUpdating("geo_resource_mmdb").toString(), "isUpdatingProvider(geo_resource_mmdb)");
  EXPECT_EQ(isUpdating("x").name(), "isUpdatingProvider");
}

TEST(ProviderContainer, AnAutoFamilyMemberLosesItsStateAfterItsLastWatcher) {
  ProviderContainer container;
  const auto proxiesQuery = queryProvider(QueryTag::proxies);
  auto watcher = container.listen(proxiesQuery, [](const std::string&) {});
  container.read(proxiesQuery.notifier())->setValue("hk");
  container.read(loadingProvider(1).notifier())->start();
  drainMicrotasks();
  EXPECT_EQ(container.read(queryProvider(QueryTag::proxies)), "hk");

  watcher.cancel();
  EXPECT_TRUE(container.exists(proxiesQuery)) << "disposed only after the current task";
  drainMicrotasks();
  EXPECT_FALSE(container.exists(proxiesQuery));
  EXPECT_EQ(container.read(proxiesQuery), "");
  EXPECT_TRUE(container.read(loadingProvider(1))) << "a kept family keeps each member";
}

TEST(ProviderContainer, DisposingAWatcherReleasesTheAutoProvidersItWatched) {
  int disposed = 0;
  const auto source = Provider<int>(
      "sourceProvider",
      [&](Ref ref) {
        ref.onDispose([&] { ++disposed; });
        return 1;
      },
      Lifetime::autoDispose);
  const auto middle = Provider<int>("middleProvider", [&](Ref ref) { return ref.watch(source) + 1; }, Lifetime::autoDispose);
  ProviderContainer container;
  {
    auto sub = container.listen(middle, [](const int&) {});
    drainMicrotasks();
    EXPECT_TRUE(container.exists(source));
  }
  drainMicrotasks();
  EXPECT_FALSE(container.exists(middle));
  EXPECT_FALSE(container.exists(source));
  EXPECT_EQ(disposed, 1);
  // A plain read builds an auto provider for the current task only.
  EXPECT_EQ(container.read(middle), 2);
  drainMicrotasks();
  EXPECT_FALSE(container.exists(middle));
  EXPECT_EQ(disposed, 2);
}

TEST(ProviderContainer, AKeepAliveLinkHoldsAnUnwatchedProvider) {
  korvel::testing::ManualClock clock;
  KeepAliveLink link;
  int builds = 0;
  const auto held = Provider<int>(
      "heldProvider",
      [&](Ref ref) {
        link = ref.keepAlive();
        return ++builds;
      },
      Lifetime::autoDispose);
  const auto cooling = Provider<int>(
      "coolingProvider",
      [&](Ref ref) {
        ref.keepAliveFor(5s);
        return ++builds;
      },
      Lifetime::autoDispose);
  ProviderContainer container({}, nullptr, &clock);

  container.read(held);
  container.read(cooling);
  drainMicrotasks();
  EXPECT_TRUE(container.exists(held));
  EXPECT_TRUE(container.exists(cooling));

  link.close();
  drainMicrotasks();
  EXPECT_FALSE(container.exists(held));

  clock.advance(4s);
  EXPECT_TRUE(container.exists(cooling));
  clock.advance(1s);
  EXPECT_FALSE(container.exists(cooling));
  EXPECT_EQ(clock.pendingTimerCount(), 0u);

  // A link belongs to its build: a rebuild that takes none lets the provider go.
  bool wantLink = true;
  const auto sometimes = Provider<int>(
      "sometimesProvider",
      [&](Ref ref) {
        if (wantLink) ref.keepAlive();
        return 0;
      },
      Lifetime::autoDispose);
  container.read(sometimes);
  drainMicrotasks();
  EXPECT_TRUE(container.exists(sometimes));
  wantLink = false;
  container.invalidate(sometimes);
  container.read(sometimes);
  drainMicrotasks();
  EXPECT_FALSE(container.exists(sometimes));
}

TEST(ProviderContainer, OnDisposeRunsBeforeEachRebuildAndAtDisposal) {
  std::vector<std::string> events;
  const auto tracked = Provider<int>(
      "trackedProvider",
      [&](Ref ref) {
        const int v = ref.watch(counterProvider);
        events.push_back("build " + std::to_string(v));
        ref.onDispose([&events, v] { events.push_back("dispose " + std::to_string(v)); });
        return v;
      },
      Lifetime::autoDispose);
  ProviderContainer container;
  {
    auto sub = container.listen(tracked, [](const int&) {});
    container.read(counterProvider.notifier())->increment();
    drainMicrotasks();
  }
  drainMicrotasks();
  EXPECT_EQ(events, (std::vector<std::string>{"build 0", "dispose 0", "build 1", "dispose 1"}));
}

TEST(ProviderContainer, ABuildKnowsWhetherItIsTheFirstOrAReload) {
  std::vector<std::string> builds;
  const auto tracked = Provider<int>(
      "startedProvider",
      [&](Ref ref) {
        const int v = ref.watch(counterProvider);
        builds.push_back(std::string(ref.isFirstBuild() ? "first" : "later") + (ref.isReload() ? " reload" : ""));
        return v;
      },
      Lifetime::autoDispose);
  ProviderContainer container;
  {
    auto sub = container.listen(tracked, [](const int&) {});
    container.read(counterProvider.notifier())->increment();  // a watched change
    container.read(tracked);
    container.invalidate(tracked);
    container.read(tracked);
    container.invalidate(tracked, true);
    container.read(tracked);
    container.read(counterProvider.notifier())->increment();  // the reload was used up
    container.read(tracked);
  }
  drainMicrotasks();
  container.read(tracked);  // disposed meanwhile: it starts again
  EXPECT_EQ(builds, (std::vector<std::string>{"first", "later", "later", "later reload", "later", "first"}));
}

TEST(ProviderContainer, AnOverrideByBuildSurvivesInvalidation) {
  ProviderContainer container({counterProvider.overrideWithBuild([](Ref, Counter&) { return 40; })});
  EXPECT_EQ(container.read(counterProvider), 40);
  auto counter = container.read(counterProvider.notifier());
  counter->increment();  // the class's own method still serves the provider
  EXPECT_EQ(container.read(counterProvider), 41);
  container.invalidate(counterProvider);
  EXPECT_EQ(container.read(counterProvider), 40);
  EXPECT_EQ(container.read(counterProvider.notifier()), counter) << "a rebuild keeps the notifier";

  ProviderContainer plain;
  EXPECT_EQ(plain.read(counterProvider), 0);
  EXPECT_THROW(ProviderContainer({counterProvider.overrideWithBuild([](Ref, Counter&) { return 1; }),
                                  counterProvider.overrideWithBuild([](Ref, Counter&) { return 2; })}),
               std::invalid_argument);
}

TEST(ProviderContainer, AChildScopeOverrideIsVisibleOnlyInsideIt) {
  ProviderContainer root;
  try {
    root.read(ruleProvider);
    FAIL() << "reading outside an editing scope must fail";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "ruleProvider must be overridden before it is read");
  }
  root.read(counterProvider.notifier())->increment();
  {
    ProviderContainer scope({ruleProvider.overrideWithBuild([](Ref, EditedRule&) { return std::string("MATCH"); })},
                            &root);
    auto keep = scope.listen(ruleProvider, [](const std::string&) {});
    EXPECT_EQ(scope.read(ruleProvider), "MATCH");
    scope.read(ruleProvider.notifier())->setValue("DOMAIN,example.org");
    EXPECT_EQ(scope.read(ruleProvider), "DOMAIN,example.org");
    EXPECT_EQ(scope.read(counterProvider), 1) << "providers not overridden are the parent's";
    scope.read(counterProvider.notifier())->increment();
    EXPECT_EQ(root.read(counterProvider), 2);
    drainMicrotasks();
    EXPECT_FALSE(root.exists(ruleProvider)) << "the failed read left nothing behind";
  }
  EXPECT_THROW(root.read(ruleProvider), StateError);
}

TEST(ProviderContainer, InvalidatingAListenedProviderRebuildsItAfterTheCurrentTask) {
  int builds = 0;
  const auto stamp = Provider<int>("stampProvider", [&](Ref) { return ++builds; });
  ProviderContainer container;
  std::vector<int> heard;
  auto sub = container.listen(stamp, [&](const int& v) { heard.push_back(v); });
  container.invalidate(stamp);
  container.invalidate(stamp);
  EXPECT_TRUE(heard.empty());
  drainMicrotasks();
  EXPECT_EQ(heard, std::vector<int>{2});

  const auto selfInvalidating = Provider<int>("selfInvalidatingProvider", [&](Ref ref) {
    const int n = ++builds;
    if (n < 5) ref.invalidateSelf();
    return n;
  });
  auto selfSub = container.listen(selfInvalidating, [](const int&) {});
  drainMicrotasks();
  EXPECT_EQ(container.read(selfInvalidating), 5);
}

TEST(ProviderContainer, ListeningInsideABuildNeverRebuildsIt) {
  int builds = 0;
  std::vector<int> seen;
  const auto observer = Provider<int>("observerProvider", [&](Ref ref) {
    ++builds;
    ref.listen(counterProvider, [&](const int& v) { seen.push_back(v); }, true);
    return 0;
  });
  ProviderContainer container;
  auto sub = container.listen(observer, [](const int&) {});
  auto counter = container.read(counterProvider.notifier());
  counter->increment();
  counter->increment();
  drainMicrotasks();
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));

  // The listening belongs to the build: a rebuild replaces it rather than adding one.
  container.invalidate(observer);
  drainMicrotasks();
  counter->increment();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 2, 3}));
}

TEST(ProviderContainer, FailingBuildsReachReadersAndListenersAndRecover) {
  const auto checked = Provider<int>("checkedProvider", [](Ref ref) {
    const int v = ref.watch(counterProvider);
    if (v == 1) throw std::runtime_error("odd state");
    return v;
  });
  ProviderContainer container;
  std::vector<std::string> events;
  auto sub = container.listen(
      checked, [&](const int& v) { events.push_back("value " + std::to_string(v)); }, false,
      [&](std::exception_ptr e) {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& ex) {
          events.push_back(std::string("error ") + ex.what());
        }
      });
  auto counter = container.read(counterProvider.notifier());
  counter->increment();
  drainMicrotasks();
  EXPECT_THROW(container.read(checked), std::runtime_error);
  counter->increment();
  drainMicrotasks();
  EXPECT_EQ(container.read(checked), 2);
  EXPECT_EQ(events, (std::vector<std::string>{"error odd state", "value 2"}));
}

// The log line of a failing listener is the shared failure description: parser input quoted
// in what() may be part of a secret and stays out of the log.
TEST(ProviderContainer, AFailingListenerIsLoggedWithTheSharedDescription) {
  korvel::testing::LogHookCapture log;
  ProviderContainer container;
  auto sub = container.listen(counterProvider, [](const int&) {
    throw std::runtime_error("parse error at 3; last read: '\"password\": \"hunter2'; unexpected end");
  });
  container.read(counterProvider.notifier())->increment();
  drainMicrotasks();
  EXPECT_EQ(log.count("failed: parse error at 3; unexpected end"), 1u);
  EXPECT_EQ(log.count("hunter2"), 0u);
}

TEST(ProviderContainer, ACycleIsReportedInsteadOfRecursing) {
  std::function<int(Ref)> pingBody;
  const auto ping = Provider<int>("pingProvider", [&](Ref ref) { return pingBody(ref); });
  const auto pong = Provider<int>("pongProvider", [&](Ref ref) { return ref.watch(ping) + 1; });
  pingBody = [&](Ref ref) { return ref.watch(pong); };
  ProviderContainer container;
  EXPECT_THROW(container.read(pong), StateError);
}

TEST(ProviderContainer, MountedFlagsEndWithTheBuildOrTheNotifier) {
  MountedFlag buildFlag;
  const auto flagged = Provider<int>("flaggedProvider", [&](Ref ref) {
    buildFlag = ref.mountedFlag();
    return ref.watch(counterProvider);
  });
  ProviderContainer container;
  container.read(flagged);
  const MountedFlag first = buildFlag;
  EXPECT_TRUE(first);
  container.read(counterProvider.notifier())->increment();
  container.read(flagged);
  EXPECT_FALSE(first) << "a rebuild ends the previous build";
  EXPECT_TRUE(buildFlag);

  std::shared_ptr<Query> query;
  MountedFlag notifierFlag;
  {
    auto sub = container.listen(queryProvider(QueryTag::requests), [](const std::string&) {});
    query = container.read(queryProvider(QueryTag::requests).notifier());
    notifierFlag = query->mountedFlag();
    container.invalidate(queryProvider(QueryTag::requests));
    drainMicrotasks();
    EXPECT_TRUE(notifierFlag) << "the notifier lives across rebuilds";
  }
  drainMicrotasks();
  EXPECT_FALSE(notifierFlag);
  EXPECT_FALSE(query->mounted());
  query->setValue("late");  // ignored
  EXPECT_EQ(container.read(queryProvider(QueryTag::requests)), "");
}

TEST(ProviderContainer, VoidNotifiersExistForTheirMethods) {
  ProviderContainer container;
  auto action = container.read(setupActionProvider.notifier());
  EXPECT_EQ(action->apply(), 1);
  EXPECT_EQ(container.read(setupActionProvider.notifier())->apply(), 2);
}

TEST(ProviderContainer, DestroyingTheContainerEndsSubscriptionsAndRunsDisposers) {
  int disposed = 0;
  const auto resource = Provider<int>("resourceProvider", [&](Ref ref) {
    ref.onDispose([&] { ++disposed; });
    return ref.watch(doubledProvider);
  });
  Subscription sub;
  {
    ProviderContainer container;
    sub = container.listen(resource, [](const int&) {});
    EXPECT_TRUE(sub.active());
  }
  EXPECT_EQ(disposed, 1);
  EXPECT_FALSE(sub.active());
  sub.cancel();
}

}  // namespace
