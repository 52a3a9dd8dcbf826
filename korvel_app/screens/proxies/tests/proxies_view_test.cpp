// The proxies page over the entry's fixture: geometry, delay texts and colours, selection by a
// real click, folding by a click on a header, and the group delay test under a search.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <chrono>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/popup_menu_model.h"
#include "brisel_ui/text/search_field.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/components/group_monogram.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/proxies/group_header.h"
#include "korvel_app/screens/proxies/proxies_geometry.h"
#include "korvel_app/screens/proxies/proxies_list_view.h"
#include "korvel_app/screens/proxies/proxies_view.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/proxies/proxy_card.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/database.h"

namespace korvel::screens::proxies {
namespace {

using namespace std::chrono_literals;
using models::ProxiesLayout;
using models::ViewMode;

// ---- geometry ----

TEST(ProxiesGeometry, CardColumnsFollowTheLayoutAndWidth) {
  struct Case {
    ProxiesLayout layout;
    double width;
    int columns;
  };
  for (const Case& c : {Case{ProxiesLayout::standard, 100, 2}, Case{ProxiesLayout::loose, 100, 1},
                        Case{ProxiesLayout::tight, 760, 5}, Case{ProxiesLayout::standard, 468, 2},
                        Case{ProxiesLayout::tight, 468, 3}, Case{ProxiesLayout::loose, 468, 1},
                        Case{ProxiesLayout::standard, 0, 2}}) {
    EXPECT_EQ(cardColumnsOf(c.layout, c.width), c.columns) << int(c.layout) << " at " << c.width;
  }
}

TEST(ProxiesGeometry, GroupColumnsFollowTheWidthExceptOnMobile) {
  // 1200 wide on desktop: c = 1168, three group columns of (1168 − 32) / 3 − 20 ≈ 358.7 inside.
  const ListColumns desktop = listColumnsOf(ViewMode::desktop, ProxiesLayout::standard, 1200, 1);
  EXPECT_EQ(desktop.gap, 16);
  EXPECT_EQ(desktop.groupColumns, 3);
  EXPECT_EQ(desktop.cardColumns, 2);
  EXPECT_EQ(listColumnsOf(ViewMode::mobile, ProxiesLayout::standard, 2000, 1).groupColumns, 1);
  EXPECT_EQ(listColumnsOf(ViewMode::laptop, ProxiesLayout::standard, 500, 1).groupColumns, 1);
  // A large text scale keeps the gap; a small one shrinks it.
  EXPECT_EQ(viewModeGapOf(ViewMode::laptop, 1.5), 12);
  EXPECT_EQ(viewModeGapOf(ViewMode::desktop, 0.75), 12);
}

models::Group groupOf(std::string name, std::vector<std::string> members) {
  std::vector<models::Proxy> all;
  for (auto& member : members) all.push_back(models::Proxy{.name = member, .type = "Vmess"});
  return models::Group{.all = List<models::Proxy>(std::move(all)), .name = std::move(name)};
}

TEST(ProxiesGeometry, GroupOffsetsStackGroupsInTheirColumns) {
  const List<models::Group> groups({groupOf("a", {"1", "2", "3"}), groupOf("b", {"1"}), groupOf("c", {}),
                                    groupOf("d", {"1"})});
  // Three columns: the fourth group sits under the first, below its header, gap and body.
  const GroupOffsets offsets = groupOffsetsOf(groups, Set<std::string>({"a"}), 3, 2, 100, 60, 16);
  EXPECT_EQ(offsets.offsetOf("a"), 0);
  EXPECT_EQ(offsets.offsetOf("b"), 0);
  EXPECT_EQ(offsets.offsetOf("d"), 60 + 16 + 2 * 100 + 2);
  EXPECT_EQ(offsets.offsetOf("missing"), 0);
  EXPECT_EQ(groupOffsetsOf(groups, {}, 3, 2, 100, 60, 16).offsetOf("d"), 76);
  // The selected proxy's row, and none for a name that is not shown.
  const List<models::Proxy>& members = groups[0].all;
  EXPECT_EQ(rowOffsetOf(2, members, std::string("3"), 100), 100);
  EXPECT_EQ(rowOffsetOf(2, members, std::string("2"), 100), 0);
  EXPECT_EQ(rowOffsetOf(2, members, std::string("9"), 100), std::nullopt);
  EXPECT_EQ(rowOffsetOf(2, members, std::nullopt, 100), std::nullopt);
}

TEST(ProxiesGeometry, AnimateToClampedKeepsWithinTheExtents) {
  std::vector<double> targets;
  bool attached = false;
  const ScrollTarget target{.attached = [&] { return attached; },
                            .minExtent = [] { return 0.0; },
                            .maxExtent = [] { return 500.0; },
                            .animateTo = [&](double to) { targets.push_back(to); }};
  animateToClamped(target, 100);
  attached = true;
  animateToClamped(target, 900);
  animateToClamped(target, -20);
  EXPECT_EQ(targets, (std::vector<double>{500, 0}));
}

// ---- names and texts ----

TEST(ProxyCardTexts, GroupTypesAreNamedExactly) {
  EXPECT_EQ(groupTypeByName("Selector"), models::GroupType::Selector);
  EXPECT_EQ(groupTypeByName("URLTest"), models::GroupType::URLTest);
  EXPECT_EQ(groupTypeByName("Relay"), models::GroupType::Relay);
  EXPECT_EQ(groupTypeByName("selector"), std::nullopt);
  EXPECT_EQ(groupTypeByName("url-test"), std::nullopt);
  EXPECT_EQ(groupTypeByName(""), std::nullopt);
}

TEST(ProxyCardTexts, AGroupMemberShowsWhereItRoutes) {
  EXPECT_EQ(detail::proxyDescText({.name = "hk", .type = "Vmess"}, "hk"), QStringLiteral("Vmess"));
  EXPECT_EQ(detail::proxyDescText({.name = "Auto", .type = "URLTest"}, "hk"), QStringLiteral("URLTest(hk)"));
  EXPECT_EQ(detail::proxyDescText({.name = "Auto", .type = "URLTest"}, "Auto"), QStringLiteral("URLTest"));
}

TEST(ProxyCardTexts, DelaysReadAndColourByTheirValue) {
  using detail::DelayTone;
  struct Case {
    std::int64_t delay;
    const char* text;
    DelayTone tone;
  };
  for (const Case& c : {Case{599, "599 ms", DelayTone::success}, Case{600, "600 ms", DelayTone::warning},
                        Case{1, "1 ms", DelayTone::success}, Case{-1, "Timeout", DelayTone::error},
                        Case{-2, "Failed", DelayTone::error}, Case{0, "Failed", DelayTone::error}}) {
    const detail::DelayLook look = detail::delayLookOf(c.delay);
    EXPECT_EQ(look.text, QString::fromUtf8(c.text)) << c.delay;
    EXPECT_EQ(look.tone, c.tone) << c.delay;
  }
}

TEST(GroupMonogramLetter, TakesTheFirstLetterOfAnyScript) {
  EXPECT_EQ(screens::detail::monogramLetterOf(QStringLiteral("proxy")), QStringLiteral("P"));
  EXPECT_EQ(screens::detail::monogramLetterOf(QStringLiteral("  日本")), QStringLiteral("日"));
  EXPECT_EQ(screens::detail::monogramLetterOf(QStringLiteral("🇯🇵 Tokyo")), QStringLiteral("T"));
  EXPECT_EQ(screens::detail::monogramLetterOf(QStringLiteral("🚀🚀")), QStringLiteral("🚀"));
  EXPECT_EQ(screens::detail::monogramLetterOf(QStringLiteral("🇯🇵")), QStringLiteral("🇯🇵"));
  EXPECT_EQ(screens::detail::monogramLetterOf(QString()), QString());
  EXPECT_EQ(screens::detail::monogramLetterOf(QStringLiteral("3x")), QStringLiteral("3"));
}

// ---- the page over the fixture ----

// The page in the entry's root over its fixture, with a database of its own so that the
// profile's choices and unfolded groups are stored rather than rolled back.
class ProxiesPage : public ::testing::Test {
 protected:
  ProxiesPage()
      : db(std::make_unique<database::Database>(database::databaseExecutor(
            [path = dir.filePath(QStringLiteral("database.sqlite")).toStdString()] { return path; }))),
        holder(std::in_place, std::vector<container::Override>{providers::databaseBindingProvider.overrideWithBuild(
                                  [this](container::Ref) { return providers::DatabaseBinding{.db = db.get()}; })}),
        fixture(*holder) {
    brisel::FrameClock::instance().setReducedMotion(true);
    entry::seedProxies(fixture);
    root = entry::makeEntryRoot(fixture, entry::EntryPage::proxies, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(entry::kPageSize);
    root->show();
    for (QWidget* widget : root->findChildren<QWidget*>()) {
      if (auto* found = dynamic_cast<ProxiesView*>(widget)) page = found;
    }
    settle([] { return true; });
  }
  ~ProxiesPage() override {
    root.reset();
    korvel::testing::processEventsUntil([] { return false; }, 50ms);
    holder.reset();
    korvel::testing::runUntilComplete(db->close());
    brisel::FrameClock::instance().setReducedMotion(false);
  }

  ProxiesListView& list() { return *page->listView(); }
  korvel::testing::ManualClock& clock() { return dynamic_cast<korvel::testing::ManualClock&>(fixture.container().clock()); }
  void settle(const std::function<bool()>& done) {
    korvel::testing::processEventsUntil([&] {
      list().layoutNow();
      return done();
    }, 3s);
    QCoreApplication::processEvents();
    list().layoutNow();
  }
  std::vector<std::string> testedProxies() const {
    std::vector<std::string> names;
    for (const auto& call : const_cast<entry::ScreensFixture&>(fixture).core().calls)
      if (call.method == core::CoreMethod::proxyTestDelay) names.push_back(call.arguments.at("proxy-name"));
    return names;
  }
  static void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  }

  korvel::testing::TempDir dir;
  std::unique_ptr<database::Database> db;
  std::optional<entry::ScreensFixture> holder;
  entry::ScreensFixture& fixture;
  std::unique_ptr<brisel::BriselApp> root;
  ProxiesView* page = nullptr;
};

TEST_F(ProxiesPage, BuildsOnlyTheGroupsInViewWithTheirUnfoldedCards) {
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(list().groupColumns(), 2);
  EXPECT_EQ(list().cardColumns(), 2);
  // Unfolded groups show their cards; folded ones only their header.
  EXPECT_NE(list().cardOf("🚀 Proxy", "🇭🇰 Hong Kong 01"), nullptr);
  EXPECT_NE(list().headerOf("🛟 Fallback"), nullptr);
  EXPECT_EQ(list().cardOf("🛟 Fallback", "🇬🇧 London 01"), nullptr);
  ProxyCard* selected = list().cardOf("🚀 Proxy", "🇭🇰 Hong Kong 01");
  EXPECT_TRUE(selected->isSelected());
  EXPECT_FALSE(list().cardOf("🚀 Proxy", "🇭🇰 Hong Kong 02")->isSelected());
  // A member group shows the plain proxy it routes to.
  EXPECT_EQ(list().headerOf("🚀 Proxy")->summary()->selectedText(), QStringLiteral("🇭🇰 Hong Kong 01"));
}

TEST_F(ProxiesPage, DelayTextsTakeTheirColours) {
  const brisel::ColorScheme& scheme = brisel::Theme::of(*new brisel::ScopeWatcher(page, [] {})).colorScheme();
  const auto delayOf = [&](const char* proxy) { return list().cardOf("⚡ Auto", proxy)->delayText(); };
  ASSERT_NE(delayOf("🇭🇰 Hong Kong 02"), nullptr);
  EXPECT_EQ(delayOf("🇭🇰 Hong Kong 02")->shownText(), QStringLiteral("143 ms"));
  EXPECT_EQ(delayOf("🇭🇰 Hong Kong 02")->textColor(), scheme.success());
  EXPECT_EQ(delayOf("🇯🇵 Tokyo 01")->textColor(), scheme.warning());
  EXPECT_EQ(delayOf("🇸🇬 Singapore 01")->shownText(), QStringLiteral("Timeout"));
  EXPECT_EQ(delayOf("🇸🇬 Singapore 01")->textColor(), scheme.error);
  EXPECT_EQ(list().cardOf("🚀 Proxy", "🇺🇸 Los Angeles 01")->delayText()->shownText(), QStringLiteral("Failed"));
  EXPECT_EQ(list().cardOf("🚀 Proxy", "🇺🇸 Los Angeles 01")->delayText()->textColor(), scheme.error);
  // A member group shows the delay of the proxy it routes to; never tested: the lightning.
  EXPECT_EQ(list().cardOf("🚀 Proxy", "⚡ Auto")->delayText()->shownText(), QStringLiteral("86 ms"));
}

TEST_F(ProxiesPage, AClickOnACardSelectsItThroughTheCore) {
  ProxyCard* card = list().cardOf("🚀 Proxy", "🇭🇰 Hong Kong 02");
  ASSERT_NE(card, nullptr);
  click(card->card());
  // Shown at once, sent once the group's choices have paused.
  settle([&] { return list().cardOf("🚀 Proxy", "🇭🇰 Hong Kong 02")->isSelected(); });
  EXPECT_TRUE(list().cardOf("🚀 Proxy", "🇭🇰 Hong Kong 02")->isSelected());
  EXPECT_FALSE(list().cardOf("🚀 Proxy", "🇭🇰 Hong Kong 01")->isSelected());
  EXPECT_EQ(fixture.core().count(core::CoreMethod::proxySelect), 0u);
  clock().advance(600ms);
  settle([&] { return fixture.core().count(core::CoreMethod::proxySelect) > 0; });
  const auto* call = fixture.core().last(core::CoreMethod::proxySelect);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->arguments.at("group-name"), "🚀 Proxy");
  EXPECT_EQ(call->arguments.at("proxy-name"), "🇭🇰 Hong Kong 02");
}

TEST_F(ProxiesPage, ASecondPickOfThePreferredProxyClearsThePreference) {
  ProxyCard* card = list().cardOf("⚡ Auto", "🇯🇵 Tokyo 01");
  ASSERT_NE(card, nullptr);
  click(card->card());
  settle([&] { return list().cardOf("⚡ Auto", "🇯🇵 Tokyo 01")->isPreferred(); });
  EXPECT_TRUE(list().cardOf("⚡ Auto", "🇯🇵 Tokyo 01")->isPreferred());
  click(list().cardOf("⚡ Auto", "🇯🇵 Tokyo 01")->card());
  settle([&] { return !list().cardOf("⚡ Auto", "🇯🇵 Tokyo 01")->isPreferred(); });
  clock().advance(600ms);
  settle([&] { return fixture.core().count(core::CoreMethod::proxySelect) > 0; });
  EXPECT_EQ(fixture.core().last(core::CoreMethod::proxySelect)->arguments.at("proxy-name"), "");
}

TEST_F(ProxiesPage, AClickOnAFoldedHeaderUnfoldsItsGroupAndAnotherFoldsItAgain) {
  ListHeader* header = list().headerOf("🛟 Fallback");
  ASSERT_NE(header, nullptr);
  EXPECT_FALSE(header->actions()->isExpanded());
  EXPECT_EQ(header->actions()->summary(), QStringLiteral("Fallback"));
  click(header->card());
  settle([&] { return list().cardOf("🛟 Fallback", "🇺🇸 Los Angeles 01") != nullptr; });
  EXPECT_TRUE(fixture.container().read(providers::unfoldSetProvider).contains("🛟 Fallback"));
  // Its first row shows at the bottom of the view; the rows below it are not built.
  EXPECT_NE(list().cardOf("🛟 Fallback", "🇺🇸 Los Angeles 01"), nullptr);
  EXPECT_EQ(list().cardOf("🛟 Fallback", "🇬🇧 London 01"), nullptr);
  ASSERT_NE(list().headerOf("🛟 Fallback"), nullptr);
  EXPECT_TRUE(list().headerOf("🛟 Fallback")->actions()->isExpanded());

  click(list().headerOf("🛟 Fallback")->actions()->toggleButton());
  settle([&] { return list().cardOf("🛟 Fallback", "🇺🇸 Los Angeles 01") == nullptr; });
  EXPECT_FALSE(fixture.container().read(providers::unfoldSetProvider).contains("🛟 Fallback"));
  EXPECT_EQ(list().cardOf("🛟 Fallback", "🇺🇸 Los Angeles 01"), nullptr);
}

TEST_F(ProxiesPage, TheGroupDelayTestMeasuresTheMembersTheSearchKeeps) {
  fixture.core().hold(core::CoreMethod::proxyTestDelay);
  // The search opens over the bar from its shortcut.
  QTest::keyClick(page->window(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(page->scaffold()->isSearchOpen());
  QTest::keyClicks(page->searchField()->editor(), QStringLiteral("hong"));
  EXPECT_EQ(fixture.container().read(providers::queryProvider(models::QueryTag::proxies)), "hong");
  settle([&] { return list().headerOf("⚡ Auto") != nullptr && list().cardOf("⚡ Auto", "🇯🇵 Tokyo 01") == nullptr; });
  ListHeader* header = list().headerOf("⚡ Auto");
  ASSERT_NE(header, nullptr);
  click(header->actions()->delayButton());
  settle([&] { return testedProxies().size() >= 2; });
  EXPECT_EQ(testedProxies(), (std::vector<std::string>{"🇭🇰 Hong Kong 01", "🇭🇰 Hong Kong 02"}));
  EXPECT_TRUE(fixture.container().read(providers::delayTestingGroupsProvider).contains("⚡ Auto"));
  settle([&] { return list().headerOf("⚡ Auto")->isTesting(); });
  EXPECT_TRUE(list().headerOf("⚡ Auto")->isTesting());
  // A second press while it runs starts nothing.
  async::detach(fixture.container().read(providers::proxiesActionProvider.notifier())->testGroupDelay("⚡ Auto"));
  EXPECT_EQ(testedProxies().size(), 2u);

  fixture.core().release(core::CoreMethod::proxyTestDelay);
  settle([&] { return !fixture.container().read(providers::delayTestingGroupsProvider).contains("⚡ Auto"); });
  EXPECT_FALSE(fixture.container().read(providers::delayTestingGroupsProvider).contains("⚡ Auto"));
}

TEST_F(ProxiesPage, AHeaderStaysPinnedAndLiftsWhileItsGroupScrollsUnderIt) {
  // Loose cards make the page taller than the window.
  fixture.container().read(providers::proxiesStyleSettingProvider.notifier())->updateState([](auto style) {
    style.cardType = models::ProxyCardType::loose;
    return style;
  });
  settle([&] { return list().maxScrollExtent() > 60; });
  ASSERT_GT(list().maxScrollExtent(), 60);
  const QRect pinnedAt = list().headerOf("🚀 Proxy")->geometry();
  // A real wheel step down the list.
  QWheelEvent wheel(QPointF(200, 300), list().viewport()->mapToGlobal(QPointF(200, 300)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(list().viewport(), &wheel);
  settle([&] { return list().pixels() > 0; });
  const double scrolled = list().pixels();
  ASSERT_GT(scrolled, 0);
  ListHeader* header = list().headerOf("🚀 Proxy");
  ASSERT_NE(header, nullptr);
  // The surface stays where it was; the backdrop above it covers what scrolled under it.
  EXPECT_EQ(header->geometry().bottom(), pinnedAt.bottom());
  EXPECT_DOUBLE_EQ(header->headerState().floating, std::min(scrolled / 16, 1.0));
  EXPECT_DOUBLE_EQ(header->headerState().lift, std::min(scrolled / 16, 1.0));
  EXPECT_GT(header->headerState().backdropHeight, 0);
  // A folded group's header scrolls with the list.
  const QRect folded = list().headerOf("🛑 Ads")->geometry();
  list().jumpTo(0);
  settle([] { return true; });
  EXPECT_EQ(list().headerOf("🛑 Ads")->geometry().top() - folded.top(), int(scrolled));
  EXPECT_EQ(list().headerOf("🚀 Proxy")->headerState().floating, 0);
}

TEST_F(ProxiesPage, FoldingAGroupWhoseHeaderIsAboveTheViewBringsItsTopBack) {
  fixture.container().read(providers::proxiesStyleSettingProvider.notifier())->updateState([](auto style) {
    style.cardType = models::ProxyCardType::loose;
    return style;
  });
  settle([&] { return list().maxScrollExtent() > 60; });
  list().jumpTo(list().maxScrollExtent());
  settle([] { return true; });
  ASSERT_GT(list().pixels(), list().groupOffsetOf("⚡ Auto") + 60);
  list().toggleGroup("⚡ Auto");
  EXPECT_EQ(list().pixels(), list().groupOffsetOf("⚡ Auto"));
}

TEST_F(ProxiesPage, ScrollToSelectedBringsTheSelectedRowUnderThePinnedHeader) {
  fixture.container().read(providers::proxiesStyleSettingProvider.notifier())->updateState([](auto style) {
    style.cardType = models::ProxyCardType::loose;
    return style;
  });
  settle([&] { return list().maxScrollExtent() > 60; });
  // Hong Kong 01 is the third member: the second row of two cards.
  click(list().headerOf("🚀 Proxy")->actions()->scrollButton());
  settle([&] { return list().pixels() > 0; });
  const double extent = list().cardOf("🚀 Proxy", "⚡ Auto")->height() + 8;
  EXPECT_NEAR(list().pixels(), std::min(extent, list().maxScrollExtent()), 1);
  // A selected proxy the search hides gives no scroll.
  list().jumpTo(0);
  fixture.container().read(providers::queryProvider(models::QueryTag::proxies).notifier())->setValue("tokyo");
  settle([&] { return list().cardOf("🚀 Proxy", "🇭🇰 Hong Kong 01") == nullptr; });
  list().scrollToGroupSelected("🚀 Proxy");
  EXPECT_EQ(list().pixels(), 0);
}

// The delay is painted by its card, yet takes its own tap, keys, focus and accessible button;
// a tap on it selects nothing.
TEST_F(ProxiesPage, ATapOnTheLightningTestsAProxyThatWasNeverTested) {
  fixture.core().hold(core::CoreMethod::proxyTestDelay);
  auto* card = new ProxyCard(fixture.container(), page);
  card->bind({.groupName = "🛟 Fallback", .proxy = {.name = "🇬🇧 London 01", .type = "WireGuard"},
              .groupType = models::GroupType::Fallback});
  card->setGeometry(0, 0, 240, 90);
  card->show();
  QApplication::setActiveWindow(root.get());
  settle([] { return true; });
  detail::DelayText* delay = card->delayText();
  QWidget* face = card->card();
  EXPECT_FALSE(delay->delay());
  EXPECT_FALSE(delay->phase());
  EXPECT_EQ(delay->toolTip(), QStringLiteral("Delay test"));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(face);
  ASSERT_NE(accessible, nullptr);
  QAccessibleInterface* button = accessible->child(accessible->childCount() - 1);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->role(), QAccessible::Button);
  EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Delay test"));
  EXPECT_EQ(accessible->indexOfChild(button), accessible->childCount() - 1);
  // The core answers the held test with `value`, and the delay shows it.
  const auto answer = [&](int value) {
    const Json asked = fixture.core().last(core::CoreMethod::proxyTestDelay)->arguments;
    ASSERT_TRUE(fixture.core().releaseOne(
        core::CoreMethod::proxyTestDelay,
        core::CoreResult(Json{{"name", asked.at("proxy-name")}, {"url", asked.at("test-url")}, {"value", value}})));
    clock().advance(300ms);
    settle([&] { return !delay->phase().has_value() && delay->delay() == value; });
  };
  const QPoint onDelay = delay->geometry().topLeft() + delay->contentRect().center().toPoint();
  EXPECT_EQ(accessible->childAt(face->mapToGlobal(onDelay).x(), face->mapToGlobal(onDelay).y()), button);

  QTest::mouseClick(face, Qt::LeftButton, {}, onDelay);
  settle([&] { return delay->phase().has_value(); });
  EXPECT_EQ(delay->phase(), models::DelayTestPhase::running);
  EXPECT_EQ(testedProxies(), std::vector<std::string>{"🇬🇧 London 01"});
  EXPECT_TRUE(delay->hasFocus());
  EXPECT_TRUE(button->state().focused);
  EXPECT_TRUE(button->state().disabled) << "a running test takes no second start";
  EXPECT_FALSE(card->card()->focusRingShown()) << "the focus is the delay's, not the card's";
  answer(321);
  EXPECT_EQ(delay->shownText(), QStringLiteral("321 ms"));
  EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("321 ms"));
  EXPECT_FALSE(delay->phase());
  // No press went to the card: nothing was picked in the group.
  clock().advance(600ms);
  settle([] { return true; });
  EXPECT_EQ(fixture.core().count(core::CoreMethod::proxySelect), 0u);
  EXPECT_FALSE(card->isSelected());

  // With the focus on the delay, Enter tests again; assistive technology presses it too.
  QTest::keyClick(face, Qt::Key_Return);
  settle([&] { return testedProxies().size() == 2; });
  EXPECT_EQ(testedProxies().size(), 2u);
  answer(654);
  button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  settle([&] { return testedProxies().size() == 3; });
  EXPECT_EQ(testedProxies().size(), 3u);
  answer(99);
  EXPECT_EQ(fixture.core().count(core::CoreMethod::proxySelect), 0u);

  // Tab gives the focus to the card itself: Space then selects rather than tests.
  face->clearFocus();
  face->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(delay->hasFocus());
  QTest::keyClick(face, Qt::Key_Space);
  clock().advance(600ms);
  settle([&] { return fixture.core().count(core::CoreMethod::proxySelect) > 0; });
  EXPECT_EQ(fixture.core().count(core::CoreMethod::proxySelect), 1u);
  EXPECT_EQ(testedProxies().size(), 3u);
}

TEST_F(ProxiesPage, MembersOfGroupsThatCannotBeSelectedStayAsTheyAre) {
  ProxyCard card(fixture.container());
  card.bind({.groupName = "🚀 Proxy", .proxy = {.name = "🇯🇵 Tokyo 01", .type = "Trojan"},
             .groupType = models::GroupType::LoadBalance});
  card.select();
  clock().advance(600ms);
  EXPECT_EQ(fixture.container().read(providers::proxyNameProvider("🚀 Proxy")), "🇭🇰 Hong Kong 01");
  EXPECT_EQ(fixture.core().count(core::CoreMethod::proxySelect), 0u);
}

TEST_F(ProxiesPage, TheMenuWritesOneFieldOfTheStyle) {
  const std::vector<brisel::PopupMenuItem> entries = page->menuEntries();
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[4].label, QStringLiteral("Icon style"));
  // Layout → Tight.
  entries[2].children[2].onTap();
  EXPECT_EQ(fixture.container().read(providers::proxiesStyleSettingProvider).layout, ProxiesLayout::tight);
  EXPECT_EQ(fixture.container().read(providers::proxiesStyleSettingProvider).cardType, models::ProxyCardType::standard);
  entries[5].onTap();
  EXPECT_TRUE(fixture.container().read(providers::proxiesStyleSettingProvider).hideTimeoutProxies);
  // The tab style has no icon style entry; a standalone page has no menu.
  entries[0].children[0].onTap();
  EXPECT_EQ(page->menuEntries().size(), 5u);
  ProxiesView standalone(fixture.container(), true);
  EXPECT_TRUE(standalone.menuEntries().empty());
  EXPECT_EQ(standalone.menuAnchor(), nullptr);
}

}  // namespace
}  // namespace korvel::screens::proxies
