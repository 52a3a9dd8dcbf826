// The bottom bar and the navigation rail: clicks reach the shell's actions with their index and
// leave the selection to the shell, the slot's animations, and the account chip's states.

#include <gtest/gtest.h>

#include <QTest>
#include <optional>
#include <vector>

#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/shell/widgets/xb_nav_rail.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

QPoint centreIn(QWidget& window, QWidget* widget) { return widget->mapTo(&window, widget->rect().center()); }

// A local time of 2027 at `day` of `month`, noon.
DateTime localDay(int month, int day, int hour = 12) {
  return *DateTime::parse(QStringLiteral("2027-%1-%2T%3:00:00")
                              .arg(month, 2, 10, QLatin1Char('0'))
                              .arg(day, 2, 10, QLatin1Char('0'))
                              .arg(hour, 2, 10, QLatin1Char('0'))
                              .toStdString());
}

TEST(XbBottomBar, ClicksGiveTheSlotIndexAndTheSelectionChangesOnlyThroughTheShell) {
  xbtest::PanelWindow w({420, 200});
  std::vector<int> tapped;
  auto* bar = new XbBottomBar({.selectedIndex = 1, .onItem = [&](int i) { tapped.push_back(i); }}, w.page);
  bar->setGeometry(0, 200 - bar->height(), 420, bar->height());
  bar->show();
  EXPECT_EQ(bar->height(), 68 + 12) << "68 and the 12 kept clear below";
  ASSERT_EQ(bar->slotAt(4), nullptr) << "the settings tab is never in the bar";
  for (int i = 0; i < 4; ++i) {
    XbBottomBarSlot* slot = bar->slotAt(i);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->item().label, xbShellItems()[std::size_t(i)].label);
    EXPECT_EQ(xbtest::clickAt(w.window, centreIn(w.window, slot)), slot);
  }
  EXPECT_EQ(tapped, (std::vector<int>{0, 1, 2, 3}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bar->slotAt(i)->selected(), i == 1) << i;

  bar->setSelectedIndex(3);
  EXPECT_EQ(bar->selectedIndex(), 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bar->slotAt(i)->selected(), i == 3) << i;
  // Settings, current in the wide layout, selects no slot.
  bar->setSelectedIndex(4);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(bar->slotAt(i)->selected()) << i;

  // A taller system inset below: the bar keeps clear of it.
  XbBottomBar inset({.bottomInset = 30});
  EXPECT_EQ(inset.height(), 68 + 30);

  // A press that leaves the slot before its release is no tap.
  XbBottomBarSlot* first = bar->slotAt(0);
  QTest::mousePress(first, Qt::LeftButton, {}, first->rect().center());
  QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(-5, -5));
  EXPECT_EQ(tapped.size(), 4u);
}

TEST(XbBottomBarSlot, ThePillAndTheIconScaleFollowTheSelectionOverTheirDurations) {
  xbtest::ManualFrames frames;
  xbtest::PanelWindow w({200, 100});
  auto* slot = new XbBottomBarSlot({.item = xbShellItems()[0]}, w.page);
  slot->setGeometry(0, 0, 100, 68);
  slot->show();
  EXPECT_EQ(slot->pillValue(), 0);
  EXPECT_DOUBLE_EQ(slot->iconScale(), 0.9);

  slot->setSelected(true);
  frames.advance(96ms);
  EXPECT_GT(slot->pillValue(), 0.5) << "ease-out: more than half way at half the time";
  EXPECT_LT(slot->pillValue(), 1);
  double highest = slot->iconScale();
  for (int i = 0; i < 6; ++i) {
    frames.advance(16ms);
    highest = std::max(highest, slot->iconScale());
  }
  EXPECT_EQ(slot->pillValue(), 1) << "180 ms";
  EXPECT_GT(highest, 1.0) << "the ease-out-back overshoot";
  frames.advance(80ms);
  EXPECT_DOUBLE_EQ(slot->iconScale(), 1.0) << "260 ms";

  // Interrupted half way back, it turns from where it stood.
  slot->setSelected(false);
  frames.advance(48ms);
  const double between = slot->pillValue();
  EXPECT_GT(between, 0);
  EXPECT_LT(between, 1);
  slot->setSelected(true);
  frames.advance(16ms);
  EXPECT_GE(slot->pillValue(), between);

  // Under reduced motion both are there on the next frame.
  frames.frames.setReducedMotion(true);
  slot->setSelected(false);
  frames.advance(16ms);
  EXPECT_EQ(slot->pillValue(), 0);
  EXPECT_DOUBLE_EQ(slot->iconScale(), 0.9);
}

// The account read: answering `record`, failing, or held open.
struct AccountFixture {
  int reads = 0;
  AuthState auth = AuthState::authenticated;
  enum class Read { data, loading, failing } read = Read::data;
  XbDomainSubscription record;
  async::Completer<void> never;
  container::ProviderContainer container{
      {authStateProvider.overrideWithBuild([this](container::Ref, AuthStateHolder&) { return auth; }),
       userProfileProvider.overrideWithBuild([this](container::Ref) -> QCoro::Task<XbDomainSubscription> {
         ++reads;
         if (read == Read::loading) co_await never;
         if (read == Read::failing) throw XbNetwork("offline", panelkit::NetworkErrorKind::connectionFailed);
         co_return record;
       })}};
};

TEST(XbNavRailChip, ShowsTheSignInAndTheAccountAsItsTableSays) {
  using Read = AccountFixture::Read;
  XbDomainSubscription base{.email = "ada@example.com", .planName = std::string("高级套餐 🚀"),
                            .totalBytes = 100, .usedBytes = 25};
  auto with = [&](auto change) {
    XbDomainSubscription r = base;
    change(r);
    return r;
  };
  const DateTime now = localDay(3, 1);
  struct Case {
    const char* name;
    AuthState auth;
    Read read;
    XbDomainSubscription record;
    QString title, subtitle, traffic;
    double ratio;
    QString expiryState, expiryDate;
    bool expired;
  } cases[] = {
      {"signed out", AuthState::unauthenticated, Read::data, base, "未登录", "点击登录 / 注册", "", 0, "", "", false},
      {"signing in", AuthState::authenticating, Read::data, base, "未登录", "点击登录 / 注册", "", 0, "", "", false},
      {"loading", AuthState::authenticated, Read::loading, base, "加载中…", "正在同步账号信息", "", 0, "", "", false},
      {"failed", AuthState::authenticated, Read::failing, base, "账号信息", "点击重新加载", "", 0, "", "", false},
      {"a quarter used, no expiry", AuthState::authenticated, Read::data, base, "高级套餐 🚀", "ada@example.com",
       "已用 25%", 0.25, "", "", false},
      {"a total of 0", AuthState::authenticated, Read::data, with([](auto& r) { r.totalBytes = 0; }), "高级套餐 🚀",
       "ada@example.com", "已用 0%", 0, "", "", false},
      {"used above the total", AuthState::authenticated, Read::data, with([](auto& r) { r.usedBytes = 250; }),
       "高级套餐 🚀", "ada@example.com", "已用 100%", 1, "", "", false},
      {"no plan", AuthState::authenticated, Read::data, with([](auto& r) { r.planName.reset(); }), "未订阅套餐",
       "ada@example.com", "已用 25%", 0.25, "", "", false},
      {"expiry on 7 March", AuthState::authenticated, Read::data,
       with([&](auto& r) { r.expiredAt = localDay(3, 7); }), "高级套餐 🚀", "ada@example.com", "已用 25%", 0.25,
       "剩余6天", "03-07 到期", false},
      {"expiry in five hours", AuthState::authenticated, Read::data,
       with([&](auto& r) { r.expiredAt = localDay(3, 1, 17); }), "高级套餐 🚀", "ada@example.com", "已用 25%", 0.25,
       "剩余5小时", "03-01 到期", false},
      {"expiry at now", AuthState::authenticated, Read::data, with([&](auto& r) { r.expiredAt = now; }),
       "高级套餐 🚀", "ada@example.com", "已用 25%", 0.25, "已过期", "03-01 到期", true},
      {"expired in February", AuthState::authenticated, Read::data,
       with([&](auto& r) { r.expiredAt = localDay(2, 3); }), "高级套餐 🚀", "ada@example.com", "已用 25%", 0.25,
       "已过期", "02-03 到期", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountFixture account;
    account.auth = c.auth;
    account.read = c.read;
    account.record = c.record;
    xbtest::PanelWindow w({400, 700});
    int accountTaps = 0;
    auto* rail = new XbNavRail(
        {.container = &account.container, .onAccount = [&] { ++accountTaps; }, .now = [now] { return now; }}, w.page);
    rail->setGeometry(0, 0, 200, 700);
    rail->show();
    detail::RailAccountChip* chip = rail->accountChip();
    ::korvel::testing::processEventsUntil([&] { return chip->content().title == c.title; }, 1000ms);
    EXPECT_EQ(chip->content().title, c.title);
    EXPECT_EQ(chip->content().subtitle, c.subtitle);
    EXPECT_EQ(chip->trafficText(), c.traffic);
    EXPECT_DOUBLE_EQ(chip->trafficRatio(), c.ratio);
    EXPECT_EQ(chip->expiryState(), c.expiryState);
    EXPECT_EQ(chip->expiryDate(), c.expiryDate);
    EXPECT_EQ(chip->expired(), c.expired);
    // The chip answers a tap in every state.
    ::korvel::testing::processEventsUntil([] { return false; }, 10ms);
    EXPECT_EQ(xbtest::clickAt(w.window, centreIn(w.window, chip)), chip);
    EXPECT_EQ(accountTaps, 1);
  }
}

TEST(XbNavRailChip, FollowsTheSignInAsItChanges) {
  AccountFixture account;
  account.auth = AuthState::unauthenticated;
  account.record = {.email = "ada@example.com", .totalBytes = 10, .usedBytes = 5};
  xbtest::PanelWindow w({400, 700});
  auto* rail = new XbNavRail({.container = &account.container}, w.page);
  rail->setGeometry(0, 0, 200, 700);
  rail->show();
  detail::RailAccountChip* chip = rail->accountChip();
  EXPECT_EQ(chip->content().title, QStringLiteral("未登录"));
  const int signedOut = chip->height();
  ::korvel::testing::processEventsUntil([] { return false; }, 10ms);
  EXPECT_EQ(account.reads, 0) << "signed out, the account is not read";

  account.auth = AuthState::authenticated;
  account.container.invalidate(authStateProvider);
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return chip->content().record.has_value(); }, 1000ms));
  EXPECT_EQ(chip->content().title, QStringLiteral("未订阅套餐"));
  EXPECT_EQ(chip->trafficText(), QStringLiteral("已用 50%"));
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return chip->height() > signedOut; }, 1000ms))
      << "the traffic row makes the chip taller";

  account.auth = AuthState::unauthenticated;
  account.container.invalidate(authStateProvider);
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return !chip->content().record; }, 1000ms));
  EXPECT_EQ(chip->content().title, QStringLiteral("未登录"));
  EXPECT_EQ(chip->trafficText(), QString());
}

TEST(XbNavRail, ClicksGiveTheItemIndexAndTheSelectionChangesOnlyThroughTheShell) {
  AccountFixture account;
  xbtest::PanelWindow w({400, 700});
  std::vector<int> tapped;
  auto* rail = new XbNavRail({.container = &account.container, .onItem = [&](int i) { tapped.push_back(i); }}, w.page);
  rail->setGeometry(0, 0, 200, 700);
  rail->show();
  EXPECT_EQ(rail->width(), 200);
  for (int i = 0; i < 5; ++i) {
    detail::RailItem* item = rail->itemAt(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->height(), 52);
    EXPECT_EQ(xbtest::clickAt(w.window, centreIn(w.window, item)), item);
  }
  EXPECT_EQ(tapped, (std::vector<int>{0, 1, 2, 3, 4}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rail->itemAt(i)->selected(), i == 0) << i;
  rail->setSelectedIndex(4);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rail->itemAt(i)->selected(), i == 4) << "settings selected in the rail";

  // In a low window the column scrolls and nothing is squeezed.
  rail->setGeometry(0, 0, 200, 300);
  ::korvel::testing::processEventsUntil([] { return false; }, 10ms);
  EXPECT_EQ(rail->itemAt(4)->height(), 52);
  EXPECT_GT(rail->accountChip()->mapTo(rail, QPoint()).y(), 300) << "below the fold";
}

}  // namespace
}  // namespace korvel::xboard
