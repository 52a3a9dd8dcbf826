// The tutorial reads through the catalog snapshot cache, on a hand-driven clock: the memory cache,
// the copy on disk with its age, size and key rules, what a failure leaves, and the IP tutorial's
// plan access with its expiry.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "korvel_app/models/digest.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/catalog_read_cache.h"
#include "korvel_app/xboard/providers/display_snapshot.h"
#include "korvel_app/xboard/providers/tutorial_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "platform/async/microtask.h"
#include "platform/base/user_only_dir.h"
#include "platform/container/container.h"
#include "platform/records/json.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::runUntilComplete;
using testing::failed;
using testing::ScriptedService;

constexpr const char* kEndpoint = "https://panel.example";

XbTutorial tutorial(std::int64_t id, std::string title, bool ip = false) {
  return XbTutorial{.id = id,
                    .ipTutorial = ip,
                    .title = std::move(title),
                    .updatedAt = DateTime::fromMillisecondsSinceEpoch(1767225600000 + id)};
}

struct TutorialFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  korvel::testing::TempDir dir;
  DateTime wall = DateTime::fromSecondsSinceEpoch(1767225600);
  std::shared_ptr<DisplaySnapshotStore> store =
      std::make_shared<DisplaySnapshotStore>(dir.filePath("display_snapshots"), [this] { return wall; });
  std::shared_ptr<ScriptedService> service = std::make_shared<ScriptedService>();
  std::optional<XbDomainSubscription> account;
  int accountReads = 0;
  container::ProviderContainer container{
      {xboardServiceProvider.overrideWithBuild([this](container::Ref) -> std::shared_ptr<XboardService> { return service; }),
       displaySnapshotStoreProvider.overrideWithBuild(
           [this](container::Ref) -> std::shared_ptr<DisplaySnapshotStore> { return store; }),
       userProfileProvider.overrideWithBuild([this](container::Ref) -> QCoro::Task<XbDomainSubscription> {
         ++accountReads;
         if (!account) throw XbServer("down", 503);
         co_return *account;
       })},
      nullptr,
      &clock};

  void SetUp() override {
    container.read(apiEndpointProvider.notifier())->set(kEndpoint);
    signIn("token-a");
  }
  std::shared_ptr<AuthStateNotifier> session() { return container.read(authStateProvider.notifier())->session(); }
  void pump() { clock.advance(0ms); }
  void signIn(std::string token) {
    ASSERT_TRUE(runUntilComplete(session()->establish(std::nullopt, std::move(token))));
    pump();
  }
  // Wall time and the container's clock move together.
  void advance(std::chrono::microseconds by) {
    wall = wall.add(by);
    clock.advance(by);
  }

  std::string diskKey(const std::string& kind = "tutorials") {
    return container.read(displaySnapshotKeyProvider).value() + "_" + models::sha256Hex(kEndpoint) + "_" + kind;
  }
  void saveCopy(std::chrono::microseconds age, const List<XbTutorial>& tutorials) {
    const Json stored = Json::array({wall.add(-age).millisecondsSinceEpoch(), tutorialSnapshots.encode(tutorials)});
    store->write(diskKey(), stored.dump());
  }
  std::optional<List<XbTutorial>> diskCopy() {
    const std::optional<std::string> text = store->read(diskKey());
    if (!text) return std::nullopt;
    return tutorialSnapshots.decode(records::parseJson(*text)[1]);
  }

  // A page that shows the list while it stands.
  Subscription open() { return container.listen(tutorialsProvider, [](const auto&) {}); }
  // The page went away, and the provider with it.
  static void leave(Subscription& page) {
    page = Subscription();
    async::drainMicrotasks();
  }
  List<XbTutorial> shown() { return runUntilComplete(container.read(tutorialsProvider.future())); }
  std::string failure() {
    try {
      shown();
    } catch (const XbDomainError& error) {
      return error.message();
    }
    return "<no failure>";
  }
  void waitForRead() {
    ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !service->tutorialReads.empty(); },
                                                    korvel::testing::kSafetyTimeout));
  }
  void answer(XbResult<List<XbTutorial>> result) {
    ASSERT_FALSE(service->tutorialReads.empty());
    service->tutorialReads.front().complete(std::move(result));
    service->tutorialReads.pop_front();
    pump();
  }
  static XbResult<List<XbTutorial>> listOf(List<XbTutorial> tutorials) {
    return XbResult<List<XbTutorial>>(XbSuccess<List<XbTutorial>>{std::move(tutorials)});
  }
  // A page that shows a stale copy, and the read that replaces it on its way.
  Subscription openOnStaleCopy() {
    saveCopy(24h, {tutorial(1, "old")});
    Subscription page = open();
    EXPECT_EQ(shown(), List<XbTutorial>({tutorial(1, "old")}));
    waitForRead();
    return page;
  }
};

TEST_F(TutorialFixture, ACopyOfLessThanADayIsShownAndKeptInMemoryForTheRestOfIt) {
  saveCopy(23h + 59min, {tutorial(1, "安装")});
  Subscription page = open();
  EXPECT_EQ(shown(), List<XbTutorial>({tutorial(1, "安装")}));
  EXPECT_TRUE(service->tutorialReads.empty());
  leave(page);

  // Only the memory holds it now, for the minute that was left.
  store->remove(diskKey());
  advance(59s);
  page = open();
  EXPECT_EQ(shown(), List<XbTutorial>({tutorial(1, "安装")}));
  EXPECT_TRUE(service->tutorialReads.empty());
  leave(page);

  advance(1s);
  page = open();
  waitForRead();
  answer(listOf({tutorial(2, "改IP", true)}));
  EXPECT_EQ(shown(), List<XbTutorial>({tutorial(2, "改IP", true)}));
  EXPECT_EQ(diskCopy(), List<XbTutorial>({tutorial(2, "改IP", true)}));

  // An ordinary rebuild goes to the panel although the memory is fresh.
  container.invalidate(tutorialsProvider);
  waitForRead();
  answer(listOf({tutorial(3, "新")}));
  EXPECT_EQ(shown(), List<XbTutorial>({tutorial(3, "新")}));
}

TEST_F(TutorialFixture, ACopyOfADayOrFromTheFutureIsShownOnceAndThenReadAgain) {
  for (const std::chrono::microseconds age : {std::chrono::microseconds(24h), std::chrono::microseconds(-1h)}) {
    SCOPED_TRACE(age.count());
    saveCopy(age, {tutorial(1, "old")});
    Subscription page = open();
    EXPECT_EQ(shown(), List<XbTutorial>({tutorial(1, "old")}));
    EXPECT_TRUE(service->tutorialReads.empty()) << "shown at once";
    waitForRead();
    answer(listOf({tutorial(2, "fresh")}));
    EXPECT_EQ(shown(), List<XbTutorial>({tutorial(2, "fresh")}));
    EXPECT_EQ(diskCopy(), List<XbTutorial>({tutorial(2, "fresh")}));
    leave(page);
    container.invalidate(catalogReadCacheProvider);
  }
}

TEST_F(TutorialFixture, AnAnswerOfAtMost512KiBIsKeptAndALongerOneRemovesTheCopy) {
  // The title that makes the stored text exactly `bytes` long.
  const auto sized = [&](std::size_t bytes) {
    const std::string bare =
        Json::array({wall.millisecondsSinceEpoch(), tutorialSnapshots.encode({tutorial(9, "")})}).dump();
    return List<XbTutorial>({tutorial(9, std::string(bytes - bare.size(), 'a'))});
  };
  const std::pair<std::size_t, bool> cases[] = {{524'288, true}, {524'289, false}};
  for (const auto& [bytes, kept] : cases) {
    SCOPED_TRACE(bytes);
    Subscription page = openOnStaleCopy();
    answer(listOf(sized(bytes)));
    EXPECT_EQ(shown(), sized(bytes));
    const std::optional<std::string> text = store->read(diskKey());
    EXPECT_EQ(text.has_value(), kept);
    if (text) {
      EXPECT_EQ(text->size(), bytes);
    }
    leave(page);
    container.invalidate(catalogReadCacheProvider);
  }
}

TEST_F(TutorialFixture, ANewKeyBeyondThirtyTwoEvictsTheLeastRecentlyWrittenOne) {
  std::vector<std::string> others;
  for (int i = 0; i < 32; ++i) {
    others.push_back(std::string(kDisplaySnapshotPrefix) + "other_" + std::to_string(31 - i));
    store->write(others.back(), "[0,[]]");
    advance(1ms);
  }
  store->write("xb_notice_read_v1_abc", "{}");  // not a display copy: never counted or evicted
  Subscription page = open();
  waitForRead();
  answer(listOf({tutorial(1, "a")}));
  shown();
  std::vector<std::string> expected(others.begin() + 1, others.end());
  expected.push_back(diskKey());
  EXPECT_EQ(store->keys(), expected);

  // Rewriting a key that is there removes nothing.
  advance(1ms);
  container.invalidate(tutorialsProvider);
  waitForRead();
  answer(listOf({tutorial(1, "b")}));
  shown();
  EXPECT_EQ(store->keys(), expected);
  EXPECT_EQ(diskCopy(), List<XbTutorial>({tutorial(1, "b")}));
  EXPECT_TRUE(store->read("xb_notice_read_v1_abc"));
}

TEST_F(TutorialFixture, OnlyAFailureThatIsNotTheNetworksRemovesTheCopy) {
  struct Case {
    const char* name;
    std::function<void(TutorialFixture&)> fail;
    const char* message;
    bool kept;
  };
  const Case cases[] = {
      {"unauthorised",
       [](TutorialFixture& f) {
         f.answer(failed<List<XbTutorial>>(std::make_shared<XbUnauthorized>("登录已过期")));
       },
       "登录已过期", false},
      {"a panel refusal",
       [](TutorialFixture& f) {
         f.answer(failed<List<XbTutorial>>(std::make_shared<XbBusiness>("no", panelkit::BusinessErrorKind::generic)));
       },
       "no", false},
      {"502", [](TutorialFixture& f) { f.answer(failed<List<XbTutorial>>(testing::serverError(502))); }, "down", true},
      {"a time-out", [](TutorialFixture& f) { f.advance(20s); }, kTutorialListTimedOut, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Subscription page = openOnStaleCopy();
    c.fail(*this);
    EXPECT_EQ(failure(), c.message);
    EXPECT_EQ(diskCopy().has_value(), c.kept);
    leave(page);
    // A late answer of the timed-out read has nobody to go to.
    while (!service->tutorialReads.empty()) answer(failed<List<XbTutorial>>(testing::serverError(504)));
    container.invalidate(catalogReadCacheProvider);
  }
}

TEST_F(TutorialFixture, TheListReadEndsAfterTwentySecondsAndDropsItsRequest) {
  Subscription page = open();
  waitForRead();
  ASSERT_EQ(service->tutorialChecks.size(), 1u);
  advance(19s);
  EXPECT_TRUE(container.read(tutorialsProvider).isLoading());
  EXPECT_TRUE(service->tutorialChecks[0]());
  advance(1s);
  EXPECT_EQ(failure(), kTutorialListTimedOut);
  try {
    shown();
  } catch (const XbNetwork& error) {
    EXPECT_EQ(error.networkKind(), panelkit::NetworkErrorKind::timeout);
  }
  EXPECT_FALSE(service->tutorialChecks[0]()) << "the late answer has nobody to go to";
  EXPECT_FALSE(store->read(diskKey()));
  answer(listOf({tutorial(1, "late")}));
  EXPECT_FALSE(store->read(diskKey()));
}

TEST_F(TutorialFixture, SignedOutTheReadsFailWithoutARequest) {
  runUntilComplete(session()->clearSession(false));
  pump();
  Subscription page = open();
  EXPECT_EQ(failure(), kSignInFirst);
  Subscription article = container.listen(tutorialDetailProvider(7), [](const auto&) {});
  EXPECT_THROW(runUntilComplete(container.read(tutorialDetailProvider(7).future())), XbUnauthorized);
  EXPECT_TRUE(service->tutorialReads.empty());
  EXPECT_TRUE(service->articleReads.empty());
}

TEST_F(TutorialFixture, AnArticleIsKeptUnderItsOwnKindAndShownFromDiskNextTime) {
  const XbTutorialDetail detail{.id = 7,
                                .ipTutorial = true,
                                .title = "改IP",
                                .content = "<p>步骤</p>",
                                .resourceBase = "https://site.example",
                                .updatedAt = DateTime::fromMillisecondsSinceEpoch(1767225600123)};
  const auto read = [&] { return runUntilComplete(container.read(tutorialDetailProvider(7).future())); };
  Subscription page = container.listen(tutorialDetailProvider(7), [](const auto&) {});
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !service->articleReads.empty(); },
                                                  korvel::testing::kSafetyTimeout));
  EXPECT_EQ(service->articleIds, std::vector<std::int64_t>({7}));
  service->articleReads.front().complete(XbResult<XbTutorialDetail>(XbSuccess<XbTutorialDetail>{detail}));
  service->articleReads.pop_front();
  EXPECT_EQ(read(), detail);
  EXPECT_TRUE(store->read(diskKey("article_7")));
  EXPECT_FALSE(store->read(diskKey()));
  leave(page);

  // A new memory cache: the copy on disk answers.
  container.invalidate(catalogReadCacheProvider);
  page = container.listen(tutorialDetailProvider(7), [](const auto&) {});
  EXPECT_EQ(read(), detail);
  EXPECT_TRUE(service->articleReads.empty());
}

TEST_F(TutorialFixture, ACopyThatCannotBeReadIsIgnored) {
  const char* const texts[] = {"not json", "[1]", "[\"x\", []]", "[0, [[1, \"t\", 0]]]", "[0, [[1, 2, 0, false]]]"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    store->write(diskKey(), text);
    Subscription page = open();
    waitForRead();
    answer(listOf({tutorial(1, "a")}));
    EXPECT_EQ(shown(), List<XbTutorial>({tutorial(1, "a")}));
    leave(page);
    container.invalidate(catalogReadCacheProvider);
  }
}

TEST(DisplaySnapshotStore, KeepsItsCopiesUserOnlyAndNeverOutsideItsFolder) {
  korvel::testing::TempDir dir;
  const QString folder = dir.filePath("data/display_snapshots");
  const DisplaySnapshotStore store(folder);
  constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther | QFileDevice::ExeOther;
  ASSERT_TRUE(store.open());
  EXPECT_EQ(QFileInfo(folder).permissions() & kOthers, QFileDevice::Permissions());
  EXPECT_EQ(QFileInfo(folder).permissions() & kUserOnlyDir, kUserOnlyDir);
  store.write("xb_display_v1_a", "[0,[]]");
  EXPECT_EQ(QFileInfo(QDir(folder).filePath("xb_display_v1_a")).permissions() & kOthers, QFileDevice::Permissions());
  EXPECT_EQ(store.read("xb_display_v1_a"), std::optional<std::string>("[0,[]]"));

  for (const char* key : {"", "../xb_display_v1_a", "xb_display_v1_a/b", "xb_display_v1_.json", "/etc/passwd"}) {
    SCOPED_TRACE(key);
    EXPECT_THROW(store.write(key, "x"), std::invalid_argument);
    EXPECT_THROW(store.read(key), std::invalid_argument);
    EXPECT_THROW(store.remove(key), std::invalid_argument);
  }
  // What is not a key of the store is not listed: a write in progress, another prefix.
  QFile other(QDir(folder).filePath("xb_display_v1_b.tmp1234"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  store.write("xb_notice_read_v1_x", "{}");
  EXPECT_EQ(store.keys(), std::vector<std::string>({"xb_display_v1_a"}));

  // Nothing longer than a copy may be was written here: it is refused, not read whole.
  QFile huge(QDir(folder).filePath("xb_display_v1_c"));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  huge.write(QByteArray(static_cast<qsizetype>(kDisplaySnapshotMaxBytes) + 1, 'x'));
  huge.close();
  EXPECT_THROW(store.read("xb_display_v1_c"), std::runtime_error);

  store.remove("xb_display_v1_a");
  store.remove("xb_display_v1_a");  // gone already: nothing to do
  EXPECT_EQ(store.read("xb_display_v1_a"), std::nullopt);

  // A folder that cannot be made: the copies are neither read nor written.
  ASSERT_TRUE(QFile(dir.filePath("file")).open(QIODevice::WriteOnly));
  EXPECT_FALSE(DisplaySnapshotStore(dir.filePath("file/display_snapshots")).open());
}

TEST(CatalogCodecs, WhatIsStoredReadsBackTheSame) {
  const List<XbTutorial> tutorials{tutorial(1, "安装"), tutorial(2, "改IP", true)};
  EXPECT_EQ(tutorialSnapshots.decode(tutorialSnapshots.encode(tutorials)), tutorials);
  EXPECT_EQ(tutorialSnapshots.encode({tutorial(1, "t")}).dump(), "[[1,\"t\",1767225600001,false]]");
  // Times before the epoch are kept in whole milliseconds, rounded down.
  EXPECT_EQ(tutorialSnapshots.encode({XbTutorial{.id = 1,
                                                 .title = "t",
                                                 .updatedAt = DateTime::fromMicrosecondsSinceEpoch(-1500)}})
                .dump(),
            "[[1,\"t\",-2,false]]");
  const XbTutorialDetail article{.id = 3, .title = "t", .content = "<b>x</b>", .resourceBase = std::nullopt};
  EXPECT_EQ(articleSnapshots.encode(article).dump(), "[3,\"t\",0,false,\"<b>x</b>\",null]");
  EXPECT_EQ(articleSnapshots.decode(articleSnapshots.encode(article)), article);

  const List<PlanItem> plans{PlanItem{.id = 2,
                                      .name = "Pro",
                                      .renewable = true,
                                      .description = std::nullopt,
                                      .transferEnableGb = 100,
                                      .prices = {PricePlan{models::XbPlanPeriod::monthly, 19.9},
                                                 PricePlan{models::XbPlanPeriod::resetTraffic, 0}}}};
  EXPECT_EQ(planSnapshots.encode(plans).dump(),
            "[{\"id\":2,\"name\":\"Pro\",\"description\":null,\"gb\":100,\"renewable\":true,"
            "\"prices\":[[\"monthly\",19.9],[\"resetTraffic\",0.0]]}]");
  EXPECT_EQ(planSnapshots.decode(planSnapshots.encode(plans)), plans);
}

TEST(CatalogCodecs, AStoredFormThatIsNotTheirsFails) {
  const char* const plans[] = {
      "{}",
      "[{\"id\":2,\"name\":\"Pro\",\"description\":null,\"gb\":1,\"renewable\":true,\"prices\":[[\"weekly\",1]]}]",
      "[{\"id\":2,\"name\":\"Pro\",\"description\":null,\"gb\":1,\"renewable\":1,\"prices\":[]}]",
      "[{\"id\":2,\"name\":\"Pro\",\"gb\":1,\"renewable\":true,\"prices\":[]}]",
      "[{\"id\":2,\"name\":\"Pro\",\"description\":null,\"gb\":1,\"renewable\":true,\"prices\":[[\"monthly\",\"1\"]]}]",
  };
  for (const char* text : plans) EXPECT_ANY_THROW(planSnapshots.decode(records::parseJson(text))) << text;
  const char* const articles[] = {"[]", "[3,\"t\",0,false,\"c\"]", "[3,\"t\",0,false,\"c\",1]", "[3,\"t\",0,0,\"c\",null]"};
  for (const char* text : articles) EXPECT_ANY_THROW(articleSnapshots.decode(records::parseJson(text))) << text;
}

TEST_F(TutorialFixture, TheDisplayKeyBelongsToOneFlavourPanelAndAccount) {
  const std::optional<std::string> signedIn = container.read(displaySnapshotKeyProvider);
  ASSERT_TRUE(signedIn);
  EXPECT_TRUE(signedIn->starts_with("xb_display_v1_"));
  EXPECT_EQ(signedIn->size(), 14u + 64u);
  const Json named = Json::array({startup::XboardConfig::current().flavorId, Json::array({kEndpoint}).dump(),
                                  *session()->userScope()});
  EXPECT_EQ(*signedIn, "xb_display_v1_" + models::sha256Hex(named.dump()));

  runUntilComplete(session()->clearSession(false));
  pump();
  const std::optional<std::string> guest = container.read(displaySnapshotKeyProvider);
  ASSERT_TRUE(guest);
  EXPECT_NE(guest, signedIn);
  session()->beginAttempt();
  EXPECT_EQ(container.read(displaySnapshotKeyProvider), std::nullopt) << "while signing in";
  signIn("token-b");
  EXPECT_NE(container.read(displaySnapshotKeyProvider), signedIn) << "another account";
  container.read(apiEndpointProvider.notifier())->set("");
  EXPECT_EQ(container.read(displaySnapshotKeyProvider), std::nullopt) << "no panel";
}

struct PlanAccessCase {
  const char* name;
  std::optional<std::int64_t> planId;
  std::optional<std::chrono::seconds> expiresIn;
  bool access;
};

TEST_F(TutorialFixture, TheIpTutorialFollowsThePlanAndItsExpiry) {
  const PlanAccessCase cases[] = {
      {"plan 6 without expiry", 6, std::nullopt, true},  {"plan 36 a day ahead", 36, 86400s, true},
      {"plan 3", 3, std::nullopt, false},                {"no plan", std::nullopt, std::nullopt, false},
      {"plan 29 expired", 29, -1s, false},
  };
  for (const PlanAccessCase& c : cases) {
    SCOPED_TRACE(c.name);
    account = XbDomainSubscription{};
    account->planId = c.planId;
    if (c.expiresIn) account->expiredAt = DateTime::now().add(*c.expiresIn);
    container.invalidate(userProfileProvider);
    Subscription watch = container.listen(ipTutorialPlanAccessProvider, [](bool) {});
    runUntilComplete(container.read(userProfileProvider.future()));
    EXPECT_EQ(container.read(ipTutorialPlanAccessProvider), c.access);
  }
  account.reset();
  container.invalidate(userProfileProvider);
  Subscription watch = container.listen(ipTutorialPlanAccessProvider, [](bool) {});
  EXPECT_FALSE(container.read(ipTutorialPlanAccessProvider)) << "while the account loads";
  EXPECT_ANY_THROW(runUntilComplete(container.read(userProfileProvider.future())));
  EXPECT_FALSE(container.read(ipTutorialPlanAccessProvider)) << "a failed account read";
}

TEST_F(TutorialFixture, PlanThirtyExpiringInTenSecondsLosesTheIpTutorialWithoutAnotherRead) {
  account = XbDomainSubscription{};
  account->planId = 30;
  account->expiredAt = DateTime::now().add(10s);
  Subscription watch = container.listen(ipTutorialPlanAccessProvider, [](bool) {});
  runUntilComplete(container.read(userProfileProvider.future()));
  EXPECT_TRUE(container.read(ipTutorialPlanAccessProvider));
  const int reads = accountReads;
  clock.advance(9s);
  EXPECT_TRUE(container.read(ipTutorialPlanAccessProvider));
  clock.advance(1s);
  EXPECT_FALSE(container.read(ipTutorialPlanAccessProvider));
  EXPECT_EQ(accountReads, reads);

  runUntilComplete(session()->clearSession(false));
  pump();
  EXPECT_FALSE(container.read(ipTutorialPlanAccessProvider)) << "signed out";
}

}  // namespace
}  // namespace korvel::xboard
