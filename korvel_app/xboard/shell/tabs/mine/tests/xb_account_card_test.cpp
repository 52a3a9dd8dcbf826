#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/panel_user_key.h"
#include "korvel_app/xboard/services/prefs_subscription_cache.h"
#include "korvel_app/xboard/shell/tabs/mine/xb_account_card.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard::cardtest {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t kGb = 1073741824;

const DateTime kNow = *DateTime::parse("2026-03-10T08:00:00Z");

XbDomainSubscription account(std::int64_t used, std::int64_t total) {
  return XbDomainSubscription{.email = "mia@example.org", .planName = "标准套餐", .totalBytes = total, .usedBytes = used};
}

TEST(AccountCardTexts, TrafficFiguresAndPercentage) {
  struct Case {
    const char* name;
    std::int64_t used, total;
    double fill;
    const char* used_, *total_, *percent;
    bool high;
  };
  const Case cases[] = {
      {"total 0: empty bar, the used figure still shown", 3 * kGb, 0, 1, "3.0", "/ 0.0 GB", "已用 0.0%", false},
      {"used above total: clamped to full", 150 * kGb, 100 * kGb, 1, "150.0", "/ 100.0 GB", "已用 100.0%", true},
      {"just below the high mark", 89 * kGb, 100 * kGb, 1, "89.0", "/ 100.0 GB", "已用 89.0%", false},
      {"at the high mark", 90 * kGb, 100 * kGb, 1, "90.0", "/ 100.0 GB", "已用 90.0%", true},
      {"99.96 % is not rounded up", 9996 * kGb / 100, 100 * kGb, 1, "100.0", "/ 100.0 GB", "已用 99.9%", true},
      {"half way through the fill", 40 * kGb, 100 * kGb, 0.5, "20.0", "/ 100.0 GB", "已用 20.0%", false},
      {"before the fill", 40 * kGb, 100 * kGb, 0, "0.0", "/ 100.0 GB", "已用 0.0%", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const XbDomainSubscription a = account(c.used, c.total);
    EXPECT_EQ(accountUsedFigure(a, c.fill), QString::fromUtf8(c.used_));
    EXPECT_EQ(accountTotalFigure(a), QString::fromUtf8(c.total_));
    EXPECT_EQ(accountPercentText(accountUsageRatio(a), c.fill), QString::fromUtf8(c.percent));
    EXPECT_EQ(isHighUsage(accountUsageRatio(a)), c.high);
  }
}

TEST(AccountCardTexts, ExpiryLine) {
  XbDomainSubscription a = account(0, kGb);
  EXPECT_EQ(accountExpiryLine(a, kNow), QStringLiteral("长期有效"));
  a.expiredAt = kNow;
  EXPECT_EQ(accountExpiryLine(a, kNow), QStringLiteral("已过期 2026-03-10 08:00"));
  a.expiredAt = *DateTime::parse("2026-03-01T08:00:00Z");
  EXPECT_EQ(accountExpiryLine(a, kNow), QStringLiteral("已过期 2026-03-01 08:00"));
  a.expiredAt = *DateTime::parse("2026-03-13T09:00:00Z");
  EXPECT_EQ(accountExpiryLine(a, kNow), QStringLiteral("到期 2026-03-13 09:00（剩余3天）"));
  // An account without a plan reads "未订阅套餐": nothing beside it says the plan lasts.
  for (const std::optional<std::string>& none : {std::optional<std::string>(), std::optional<std::string>("")}) {
    XbDomainSubscription noPlan = account(0, kGb);
    noPlan.planName = none;
    EXPECT_EQ(accountExpiryLine(noPlan, kNow), std::nullopt);
  }
}

TEST(AccountCardTexts, ResetLine) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> days;
    std::optional<DateTime> next;
    std::optional<QString> line;
  };
  const Case cases[] = {
      {"nothing known", std::nullopt, std::nullopt, std::nullopt},
      {"negative days", -1, std::nullopt, std::nullopt},
      {"day 0", 0, std::nullopt, QStringLiteral("流量重置 已到重置时间")},
      {"days left", 12, std::nullopt, QStringLiteral("流量重置 剩余 12 天")},
      {"a reset time wins over the days", 12, *DateTime::parse("2026-04-05T07:03:00Z"),
       QStringLiteral("流量重置 每月5号07:03分（剩余25天）")},
      {"a reset time wins over negative days", -1, *DateTime::parse("2026-03-10T10:30:00Z"),
       QStringLiteral("流量重置 每月10号10:30分（剩余3小时）")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XbDomainSubscription a = account(0, kGb);
    a.resetDay = c.days;
    a.nextResetAt = c.next;
    EXPECT_EQ(accountResetLine(a, kNow), c.line);
  }
}

// The stale display over a container whose sign-in, account read, last display and service the
// test sets.
struct StaleFixture : ::testing::Test {
  bool signedIn = true;
  std::exception_ptr readError;
  std::shared_ptr<testing::ScriptedService> current = std::make_shared<testing::ScriptedService>();
  std::shared_ptr<testing::ScriptedService> other = std::make_shared<testing::ScriptedService>();
  std::optional<AccountDisplay> disk;
  std::optional<AccountDisplay> memory;
  std::deque<async::Completer<XbDomainSubscription>> loading;
  container::ProviderContainer container{{
      authStateProvider.overrideWithBuild([this](container::Ref, AuthStateHolder&) {
        return signedIn ? AuthState::authenticated : AuthState::unauthenticated;
      }),
      xboardServiceProvider.overrideWithBuild([this](container::Ref) -> std::shared_ptr<XboardService> { return current; }),
      userProfileProvider.overrideWithBuild([this](container::Ref) -> QCoro::Task<XbDomainSubscription> {
        if (readError) std::rethrow_exception(readError);
        // Still loading: answered only when the fixture ends.
        co_return co_await loading.emplace_back().future();
      }),
      diskDisplayProvider.overrideWithBuild([this](container::Ref) -> QCoro::Task<std::optional<AccountDisplay>> {
        co_return disk;
      }),
      lastAccountDisplayProvider.overrideWithBuild([this](container::Ref, LastAccountDisplay&) { return memory; }),
  }};

  // The reads still loading end, so that none waits past the fixture.
  ~StaleFixture() override {
    for (auto& read : loading) read.completeError(std::make_exception_ptr(std::runtime_error("the test ended")));
    async::drainMicrotasks();
  }

  int generation() { return container.read(authStateProvider.notifier())->session()->sessionGeneration(); }
  std::optional<XbDomainSubscription> stale() {
    Subscription keep = container.listen(staleAccountDisplayProvider, [](const std::optional<XbDomainSubscription>&) {});
    for (int i = 0; i < 4; ++i) {
      async::drainMicrotasks();
      QCoreApplication::processEvents();
    }
    return container.read(staleAccountDisplayProvider);
  }
};

TEST_F(StaleFixture, OnlyForItsSessionAndServiceAndOnlyAfterRecoverableFailures) {
  const XbDomainSubscription kept = account(kGb, 10 * kGb);
  XbDomainSubscription stored = account(2 * kGb, 10 * kGb);
  stored.email = "mi***@example.org";
  struct Case {
    const char* name;
    bool signedIn;
    std::exception_ptr error;
    bool inMemory;
    int memoryRevisionShift;
    bool memoryOtherService;
    bool onDisk;
    int diskRevisionShift;
    std::optional<XbDomainSubscription> shown;
  };
  const auto network = std::make_exception_ptr(XbNetwork("offline", panelkit::NetworkErrorKind::connectionFailed));
  const auto server = std::make_exception_ptr(XbServer("down", 503));
  const auto refused = std::make_exception_ptr(XbServer("bad", 400));
  const Case cases[] = {
      {"loading, the last of this session", true, nullptr, true, 0, false, false, 0, kept},
      {"a network failure keeps it", true, network, true, 0, false, false, 0, kept},
      {"a 503 keeps it", true, server, true, 0, false, false, 0, kept},
      {"a non-retryable failure hides it", true, refused, true, 0, false, true, 0, std::nullopt},
      {"signed out", false, network, true, 0, false, false, 0, std::nullopt},
      {"another session's revision", true, network, true, 1, false, false, 0, std::nullopt},
      {"another service", true, network, true, 0, true, false, 0, std::nullopt},
      {"memory first, then disk", true, network, true, 0, false, true, 0, kept},
      {"disk when memory has none", true, network, false, 0, false, true, 0, stored},
      {"disk of another revision", true, network, false, 0, false, true, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signedIn = c.signedIn;
    readError = c.error;
    container.invalidate(authStateProvider);
    container.invalidate(userProfileProvider);
    const int g = generation();
    disk = c.onDisk ? std::optional(AccountDisplay{stored, g + c.diskRevisionShift, current}) : std::nullopt;
    memory = c.inMemory ? std::optional(AccountDisplay{kept, g + c.memoryRevisionShift, c.memoryOtherService ? other : current})
                        : std::nullopt;
    container.invalidate(diskDisplayProvider);
    container.invalidate(lastAccountDisplayProvider);
    EXPECT_EQ(stale(), c.shown);
  }
}

TEST(StoredAccountDocument, ParsedByTheTableAndRemovedWhenDamaged) {
  korvel::testing::TempDir temp;
  prefs::PrefsStore store(temp.filePath("prefs.json"));
  PrefsSubscriptionCache cache(store);
  const std::string owner = userIdHash(std::string("token-a"));
  const std::string key = std::string(kSubscriptionCachePrefix) + owner;
  const std::string base = R"("email":"mi***@example.org","uuid":"12345678***",)";
  struct Case {
    const char* name;
    std::string json;
    bool parses;
  };
  const Case cases[] = {
      {"every key", base + R"("planName":"标准","totalBytes":100,"usedBytes":5,"expiredAt":"2026-04-01T00:00:00Z",
         "nextResetAt":null,"resetDay":3,"planId":7})", true},
      {"optional keys absent", base + R"("totalBytes":100,"usedBytes":5})", true},
      {"numbers written as decimals", base + R"("totalBytes":100.0,"usedBytes":5.7,"resetDay":3.0,"planId":7.0})",
       true},
      {"bad JSON", R"({"email":)", false},
      {"not an object", R"([1,2,3])", false},
      {"email missing", R"({"uuid":"u","totalBytes":1,"usedBytes":0})", false},
      {"total bytes missing", base + R"("usedBytes":5})", false},
      {"used bytes as text", base + R"("totalBytes":100,"usedBytes":"5"})", false},
      {"a date that does not parse", base + R"("totalBytes":100,"usedBytes":5,"expiredAt":"soon"})", false},
      {"plan name of the wrong type", base + R"("planName":3,"totalBytes":100,"usedBytes":5})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string json = c.json.front() == '{' || c.json.front() == '[' ? c.json : "{" + c.json;
    ASSERT_TRUE(store.setString(key, json).ok());
    const std::optional<XbDomainSubscription> read = korvel::testing::runUntilComplete(cache.read(owner));
    EXPECT_EQ(read.has_value(), c.parses);
    // A damaged document is gone; a good one stays.
    EXPECT_EQ(store.getString(key).has_value(), c.parses);
    if (read && c.json.find("5.7") != std::string::npos) {
      EXPECT_EQ(read->usedBytes, 5);
    }
  }
}

struct CardFixture : ::testing::Test {
  xbtest::ManualFrames frames;
  QWidget window;
  XbAccountCard* card = nullptr;
  std::vector<QString> copied;

  void show(XbAccountCard::Props props) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({}));
    props.copy = [this](const QString& text) { copied.push_back(text); };
    props.now = [] { return kNow; };
    card = new XbAccountCard(std::move(props));
    auto* theme = new XbBrandTheme(kXbDefaultBrand, card, &window);
    theme->setGeometry(0, 0, 420, 320);
    card->setGeometry(0, 0, 400, card->heightForWidth(400));
    window.resize(420, 320);
    window.show();
    settle();
  }
  void settle(std::chrono::milliseconds by = 50ms) {
    for (int i = 0; i < 4; ++i) {
      async::drainMicrotasks();
      QCoreApplication::processEvents();
      frames.advance(by);
    }
  }
};

TEST_F(CardFixture, AnActiveCardCountsUpAndAgainWhenTheTabComesBack) {
  show({.display = account(50 * kGb, 100 * kGb), .active = true});
  EXPECT_LT(card->fill(), 1.0);
  settle(400ms);
  EXPECT_DOUBLE_EQ(card->fill(), 1.0);
  EXPECT_EQ(card->percentText(), QStringLiteral("已用 50.0%"));
  XbAccountCard::Props props = card->props();
  props.active = false;
  card->setProps(props);
  EXPECT_DOUBLE_EQ(card->fill(), 1.0);
  props.active = true;
  card->setProps(props);
  EXPECT_DOUBLE_EQ(card->fill(), 0.0);
  settle(400ms);
  EXPECT_DOUBLE_EQ(card->fill(), 1.0);
}

TEST_F(CardFixture, UnderReducedMotionTheFiguresJumpToTheirValues) {
  frames.frames.setReducedMotion(true);
  show({.display = account(50 * kGb, 100 * kGb), .active = true});
  settle(1ms);
  EXPECT_DOUBLE_EQ(card->fill(), 1.0);
  EXPECT_EQ(card->usedText(), QStringLiteral("50.0"));
}

TEST_F(CardFixture, TheCopyButtonPutsTheEmailOnTheClipboard) {
  show({.display = account(kGb, 10 * kGb), .active = false});
  xbtest::clickAt(window, card->mapTo(&window, card->copyButtonRect().center().toPoint()));
  settle();
  EXPECT_EQ(copied, std::vector<QString>{QStringLiteral("mia@example.org")});
}

TEST_F(CardFixture, TheStaleCardTakesNoClicks) {
  show({.display = account(kGb, 10 * kGb), .active = false, .stale = true});
  xbtest::clickAt(window, card->mapTo(&window, card->copyButtonRect().center().toPoint()));
  settle();
  EXPECT_TRUE(copied.empty());
  EXPECT_EQ(card->accessibleName(), QStringLiteral("上次同步的账号资料"));
}

TEST(RebateBadge, ShowsTheRate) {
  XbRebateBadge badge(25);
  EXPECT_EQ(badge.text(), QStringLiteral("返 25%"));
}

}  // namespace
}  // namespace korvel::xboard::cardtest
