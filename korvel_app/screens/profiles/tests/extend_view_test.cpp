// The extension page of a subscription over the screens fixture, driven by clicks as a user
// drives it: when "Apply now" shows, selecting and deleting added rules, choosing a script,
// the colour of the match target and the swap of the mode's content.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <stdexcept>

#include "brisel_ui/app/app.h"
#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/banner_queue.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/form/rule_item.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/sheet_page.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/profiles/extend/extend_view.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

void extendSettle() { processEventsUntil([] { return false; }, 60ms); }

void extendClick(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  clickWhereUserWould(widget);
  extendSettle();
}

// What the page asked of the set-up, and how it answers.
struct FakeSetup {
  bool current = true;
  bool failApply = false;
  int applies = 0;
  int scheduled = 0;

  ExtendSetup seam() {
    return ExtendSetup{.isAppliedSetupCurrent = [this]() -> QCoro::Task<bool> { co_return current; },
                       .apply = [this]() -> QCoro::Task<bool> {
                         ++applies;
                         if (failApply) throw std::runtime_error("the core refused the configuration");
                         co_return true;
                       },
                       .scheduleApply = [this] { ++scheduled; }};
  }
};

class ExtendViewTest : public ::testing::Test {
 protected:
  void SetUp() override { brisel::FrameClock::instance().setReducedMotion(true); }
  void TearDown() override { root.reset(); }

  // The page for the seeded profile, pushed so that it can be left.
  ExtendView* open(entry::EntryPage page = entry::EntryPage::extendStandard) {
    entry::seedExtend(fixture, page);
    return show();
  }
  ExtendView* show() {
    root = entry::makeEntryRoot(fixture, entry::EntryPage::alert, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(1000, 900);
    root->show();
    QApplication::setActiveWindow(root.get());
    view = new ExtendView(fixture.container(), entry::kExtendEntryProfileId, setup.seam());
    root->navigator().push(view);
    processEventsUntil([&] { return view->isVisible() && view->baseline().has_value(); }, 3s);
    extendSettle();
    return view;
  }

  StandardContent* standard() { return dynamic_cast<StandardContent*>(view->content()->section()); }
  ScriptContent* script() { return dynamic_cast<ScriptContent*>(view->content()->section()); }
  detail::ModeSection* modes() { return brisel::childOfType<detail::ModeSection>(view); }
  std::optional<models::Profile> profile() {
    return fixture.container().read(providers::profileProvider(entry::kExtendEntryProfileId));
  }
  std::vector<std::string> storedRuleLines() {
    extendSettle();
    const List<models::Rule> stored = korvel::testing::runUntilComplete(
        fixture.database().rulesDao().rulesOfProfile(entry::kExtendEntryProfileId).get());
    std::vector<std::string> lines;
    for (const models::Rule& rule : stored) lines.push_back(rule.value());
    return lines;
  }
  void clickHeader(std::size_t index) {
    const auto& buttons = standard()->header()->buttons();
    ASSERT_LT(index, buttons.size());
    extendClick(buttons[index]);
  }
  void selectRule(std::size_t index) {
    auto* item = dynamic_cast<form::RuleItem*>(standard()->rowAt(index));
    ASSERT_NE(item, nullptr);
    extendClick(item->item()->checkbox());
  }
  void clickMode(models::ExtendType type) { extendClick(modes()->rowOf(type)); }
  // The newest question once it is fully in.
  brisel::AlertRoute* alert() {
    brisel::AlertRoute* found = nullptr;
    processEventsUntil([&] {
      auto routes = brisel::childrenOfType<brisel::AlertRoute>(root.get());
      found = routes.empty() ? nullptr : routes.back();
      return found && !found->isClosing() && found->value() >= 1;
    }, 3s);
    extendSettle();
    return found;
  }
  void confirm(brisel::AlertRoute* asking) {
    for (auto* button : brisel::childrenOfType<brisel::TextButton>(asking))
      if (button->text() == u"Delete") return extendClick(button);
    ADD_FAILURE() << "no Delete button";
  }
  std::vector<brisel::BannerMessage> banners() {
    std::vector<brisel::BannerMessage> out;
    brisel::BannerQueue& queue = root->bannerHost().queue();
    for (const auto& entry : *queue.entries()) out.push_back(entry.message);
    for (const auto& waiting : queue.queue()) out.push_back(waiting);
    return out;
  }
  void advanceClock(std::chrono::milliseconds by) {
    dynamic_cast<korvel::testing::ManualClock&>(fixture.container().clock()).advance(by);
    extendSettle();
  }

  entry::ScreensFixture fixture;
  FakeSetup setup;
  std::unique_ptr<brisel::BriselApp> root;
  ExtendView* view = nullptr;
};

TEST_F(ExtendViewTest, ApplyNowShowsOnlyForTheCurrentProfileWhileItsAppliedSetupIsBehind) {
  // Another profile is current: no button, not even after a change.
  entry::seedExtend(fixture, entry::EntryPage::extendStandard);
  models::Profile other = models::Profile::create(std::string("Home"));
  fixture.setProfiles({*profile(), other}, other.id);
  setup.current = false;
  show();
  EXPECT_EQ(view->applyButton(), nullptr);
  clickMode(models::ExtendType::script);
  ASSERT_TRUE(processEventsUntil([&] { return profile()->extendType == models::ExtendType::script; }, 2s));
  extendSettle();
  EXPECT_EQ(view->applyButton(), nullptr);
}

TEST_F(ExtendViewTest, ACurrentAppliedSetupShowsTheButtonOnlyWhileSomethingDiffers) {
  open();
  EXPECT_FALSE(view->isStale());
  EXPECT_EQ(view->applyButton(), nullptr);
  clickMode(models::ExtendType::script);
  ASSERT_TRUE(processEventsUntil([&] { return view->applyButton() != nullptr; }, 2s));
  // Back to what was applied: the button goes again.
  clickMode(models::ExtendType::standard);
  ASSERT_TRUE(processEventsUntil([&] { return view->applyButton() == nullptr; }, 2s));
  // A deleted rule of its own counts too.
  providers::ProfileRules& rules =
      *fixture.container().read(providers::profileRulesProvider(entry::kExtendEntryProfileId).notifier());
  const std::size_t ruleCountBefore = storedRuleLines().size();
  rules.deleteRules({950});
  ASSERT_TRUE(processEventsUntil([&] { return view->applyButton() != nullptr; }, 2s));
  // The list drops it at once; the test ends once the database has too.
  ASSERT_TRUE(processEventsUntil([&] {
    const std::vector<std::string> lines = storedRuleLines();
    return lines.size() + 1 == ruleCountBefore;
  }, 2s));
}

TEST_F(ExtendViewTest, AStaleSetupShowsTheButtonAtOnceAndASuccessfulApplyHidesIt) {
  setup.current = false;
  open();
  EXPECT_TRUE(view->isStale());
  ASSERT_NE(view->applyButton(), nullptr);
  EXPECT_TRUE(view->applyButton()->isEnabled());
  extendClick(view->applyButton());
  EXPECT_EQ(setup.applies, 1);
  // Busy for the minimum time at least: the button stays, disabled.
  ASSERT_NE(view->applyButton(), nullptr);
  EXPECT_TRUE(view->isBusy());
  EXPECT_FALSE(view->applyButton()->isEnabled());
  advanceClock(ExtendView::kMinimumApplyTime);
  ASSERT_TRUE(processEventsUntil([&] { return !view->isBusy(); }, 2s));
  EXPECT_FALSE(view->isStale());
  EXPECT_EQ(view->applyButton(), nullptr);
  bool applied = false;
  for (const brisel::BannerMessage& banner : banners())
    applied |= banner.text == QStringLiteral("Applied") && banner.level == brisel::BannerLevel::success;
  EXPECT_TRUE(applied);
}

TEST_F(ExtendViewTest, AFailedApplyKeepsTheButtonAndShowsTheFailure) {
  setup.current = false;
  setup.failApply = true;
  open();
  ASSERT_NE(view->applyButton(), nullptr);
  extendClick(view->applyButton());
  advanceClock(ExtendView::kMinimumApplyTime);
  ASSERT_TRUE(processEventsUntil([&] { return !view->isBusy(); }, 2s));
  EXPECT_TRUE(view->isStale());
  ASSERT_NE(view->applyButton(), nullptr);
  EXPECT_TRUE(view->applyButton()->isEnabled());
  bool failed = false;
  for (const brisel::BannerMessage& banner : banners()) failed |= banner.level == brisel::BannerLevel::error;
  EXPECT_TRUE(failed);
}

TEST_F(ExtendViewTest, LeavingThePageSchedulesAnApply) {
  open();
  EXPECT_EQ(setup.scheduled, 0);
  root->navigator().pop();
  root->navigator().finishTransition();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(processEventsUntil([&] { return setup.scheduled == 1; }, 2s));
}

TEST_F(ExtendViewTest, SelectAllTwiceClearsTheSelection) {
  open();
  ASSERT_EQ(standard()->rules().size(), 3u);
  selectRule(1);
  EXPECT_EQ(standard()->selection(), QSet<std::int64_t>({951}));
  // With a selection the header offers delete and select all.
  clickHeader(1);
  EXPECT_EQ(standard()->selection().size(), 3);
  clickHeader(1);
  EXPECT_TRUE(standard()->selection().isEmpty());
  // With a selection, back clears it and the page stays.
  selectRule(0);
  ASSERT_FALSE(standard()->selection().isEmpty());
  EXPECT_TRUE(root->navigator().maybePop());
  extendSettle();
  EXPECT_EQ(root->navigator().currentPage(), brisel::navigatorPageOf(view));
  EXPECT_TRUE(standard()->selection().isEmpty());
}

TEST_F(ExtendViewTest, DismissingTheDeleteQuestionKeepsRulesAndSelection) {
  open();
  const std::vector<std::string> before = storedRuleLines();
  selectRule(0);
  selectRule(2);
  clickHeader(0);
  brisel::AlertRoute* asking = alert();
  ASSERT_NE(asking, nullptr);
  QTest::keyClick(asking, Qt::Key_Escape);
  extendSettle();
  EXPECT_EQ(storedRuleLines(), before);
  EXPECT_EQ(standard()->selection(), QSet<std::int64_t>({950, 952}));
  // Confirmed, the two go and the selection with them.
  clickHeader(0);
  asking = alert();
  ASSERT_NE(asking, nullptr);
  confirm(asking);
  ASSERT_TRUE(processEventsUntil([&] { return standard()->rules().size() == 1; }, 2s));
  EXPECT_EQ(storedRuleLines(), (std::vector<std::string>{"DOMAIN-KEYWORD,tracker,REJECT"}));
  EXPECT_TRUE(standard()->selection().isEmpty());
}

TEST_F(ExtendViewTest, ARuleDraggedInSortModeMovesInTheStore) {
  open();
  ASSERT_TRUE(view->scaffold()->options().sortable);
  view->scaffold()->toggleSorting();
  processEventsUntil([] { return false; }, 400ms);
  ASSERT_NE(standard()->rowAt(2), nullptr);
  dragWhereUserWould(standard()->rowAt(2)->parentWidget(), standard()->rowAt(0)->parentWidget());
  processEventsUntil([] { return false; }, 400ms);
  EXPECT_EQ(storedRuleLines(), (std::vector<std::string>{"MATCH,MATCH", "DOMAIN-SUFFIX,openai.com,Proxies",
                                                         "DOMAIN-KEYWORD,tracker,REJECT"}));
}

TEST_F(ExtendViewTest, ATapOnTheChosenScriptClearsItAndAnotherChoosesThatOne) {
  open(entry::EntryPage::extendScript);
  ASSERT_NE(script(), nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return script()->options().size() == 2; }, 2s));
  EXPECT_EQ(profile()->scriptId, 812);
  extendClick(script()->options()[1]);
  ASSERT_TRUE(processEventsUntil([&] { return !profile()->scriptId.has_value(); }, 2s));
  extendClick(script()->options()[0]);
  ASSERT_TRUE(processEventsUntil([&] { return profile()->scriptId == std::optional<std::int64_t>(811); }, 2s));
  EXPECT_EQ(profile()->extendType, models::ExtendType::script);
}

TEST_F(ExtendViewTest, SwitchingTheModeSwapsOnlyTheContent) {
  open();
  detail::ModeSection* section = modes();
  ASSERT_NE(standard(), nullptr);
  clickMode(models::ExtendType::script);
  ASSERT_TRUE(processEventsUntil([&] { return script() != nullptr; }, 2s));
  EXPECT_EQ(modes(), section);
  EXPECT_EQ(profile()->extendType, models::ExtendType::script);
  // The unchanged fields stay.
  EXPECT_EQ(profile()->matchTarget, std::optional<std::string>("Proxies"));
  clickMode(models::ExtendType::standard);
  ASSERT_TRUE(processEventsUntil([&] { return standard() != nullptr; }, 2s));
}

TEST(MatchTarget, UnresolvedOnlyWhenLoadedAndNamingNothing) {
  const std::vector<std::string> groups{"Proxies", "GLOBAL"};
  const std::vector<std::string> proxies{"HK 01"};
  struct Case {
    std::optional<std::string> target;
    bool loaded;
    bool unresolved;
  };
  const Case cases[] = {{"Proxies", true, false}, {"HK 01", true, false}, {"REJECT-DROP", true, false},
                        {"Gone", true, true},     {"Gone", false, false},  {std::nullopt, true, false}};
  for (const Case& c : cases)
    EXPECT_EQ(detail::isUnresolvedMatchTarget(c.target, c.loaded ? &groups : nullptr, c.loaded ? &proxies : nullptr),
              c.unresolved)
        << c.target.value_or("(none)") << (c.loaded ? " loaded" : " loading");
}

TEST_F(ExtendViewTest, TheMatchTargetIsInTheErrorColourOnlyWhenItNamesNothingLoaded) {
  struct Case {
    const char* name;
    const char* target;
    bool holdConfig;
    bool error;
  };
  const Case cases[] = {{"a group", "Proxies", false, false},
                        {"an unknown name", "Nowhere", false, true},
                        {"any name while loading", "Nowhere", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root.reset();
    entry::seedExtend(fixture, entry::EntryPage::extendStandard);
    if (c.holdConfig) fixture.core().hold(core::CoreMethod::profileOutbounds);
    models::Profile seeded = *profile();
    seeded.matchTarget = c.target;
    fixture.setProfiles({seeded}, seeded.id);
    show();
    auto* item = dynamic_cast<detail::MatchTargetItem*>(standard()->matchTargetItem());
    ASSERT_NE(item, nullptr);
    const brisel::ColorScheme& scheme = brisel::Theme::of(*new brisel::ScopeWatcher(item, [] {})).colorScheme();
    EXPECT_EQ(item->valueText()->text(), QString::fromLatin1(c.target));
    EXPECT_EQ(item->isInvalid(), c.error);
    EXPECT_EQ(item->valueText()->shownStyle().color, c.error ? scheme.error : scheme.tertiary);
    if (c.holdConfig) fixture.core().release(core::CoreMethod::profileOutbounds);
    extendSettle();
  }
}

TEST_F(ExtendViewTest, ChoosingFollowProfileStoresNoMatchTarget) {
  entry::seedExtend(fixture, entry::EntryPage::extendStandard);
  // A group named GLOBAL stands among the groups only, not among the basic strategies.
  fixture.core().answer(core::CoreMethod::profileOutbounds, R"({
    "proxy-groups": [{"name": "Proxies", "type": "select", "proxies": ["HK 01"]},
                     {"name": "GLOBAL", "type": "select", "proxies": ["HK 01", "JP 02"]}],
    "proxies": [{"name": "HK 01", "type": "Shadowsocks"}, {"name": "JP 02", "type": "Trojan"},
                {"name": "HK 01", "type": "Vmess"}]})");
  show();
  auto* item = dynamic_cast<detail::MatchTargetItem*>(standard()->matchTargetItem());
  ASSERT_NE(item, nullptr);
  extendClick(item->item());
  form::SelectionSheet<std::string>* sheet = nullptr;
  processEventsUntil([&] { return (sheet = brisel::childOfType<form::SelectionSheet<std::string>>(root.get())); }, 3s);
  ASSERT_NE(sheet, nullptr);
  extendSettle();
  // Follow profile, the basic strategies, the groups and the proxies.
  ASSERT_EQ(sheet->sections().size(), 4u);
  EXPECT_EQ(sheet->sections()[1].items,
            (std::vector<std::string>{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE"}));
  EXPECT_EQ(sheet->sections()[2].items, (std::vector<std::string>{"Proxies", "GLOBAL"}));
  // A repeated proxy once, with the type of its last entry.
  EXPECT_EQ(sheet->sections()[3].items, (std::vector<std::string>{"HK 01", "JP 02"}));
  EXPECT_EQ(sheet->sections()[3].subtitleOf(nullptr, "HK 01"), std::optional<QString>("Vmess"));
  QWidget* follow = sheet->rowOf({.section = 0, .item = 0});
  ASSERT_NE(follow, nullptr);
  extendClick(follow);
  ASSERT_TRUE(processEventsUntil([&] { return !profile()->matchTarget.has_value(); }, 2s));
  EXPECT_EQ(item->valueText()->text(), QStringLiteral("Follow profile"));
}

TEST_F(ExtendViewTest, TheGlobalRuleSwitchesWriteTheProfilesDisabledIds) {
  entry::seedExtend(fixture, entry::EntryPage::extendStandard);
  show();
  extendClick(standard()->globalRulesRow());
  detail::EditGlobalAddedRules* page = nullptr;
  processEventsUntil([&] { return (page = brisel::childOfType<detail::EditGlobalAddedRules>(root.get())) && page->shown().size() == 3; }, 3s);
  ASSERT_NE(page, nullptr);
  root->navigator().finishTransition();
  extendSettle();
  auto disabled = [&] {
    const auto ids = fixture.container().read(providers::profileDisabledRuleIdsProvider(entry::kExtendEntryProfileId));
    return ids.valueOrNull() ? ids.valueOrNull()->toVector() : std::vector<std::int64_t>{};
  };
  EXPECT_EQ(disabled(), std::vector<std::int64_t>{901});
  // The first rule's switch off, the second's on again.
  extendClick(page->rowAt(0));
  ASSERT_TRUE(processEventsUntil([&] { return disabled().size() == 2; }, 2s));
  extendClick(page->rowAt(1));
  ASSERT_TRUE(processEventsUntil([&] { return disabled() == std::vector<std::int64_t>{900}; }, 2s));
  // A search narrows the list.
  page->_handleSearch(QStringLiteral("geoip"));
  extendSettle();
  ASSERT_EQ(page->shown().size(), 1u);
  EXPECT_EQ(page->shown()[0].id, 901);
}

TEST(PushSheetPage, PushesOnTheSheetsOwnNavigatorInsideAPagedSheetElseOnTheNearestOne) {
  auto* home = new QWidget;
  brisel::Navigator window(home);
  window.resize(400, 300);
  pushSheetPage(home, [] { return new QWidget; });
  EXPECT_EQ(window.depth(), 2);
  EXPECT_EQ(window.routeKindAt(1), brisel::RouteKind::fade);

  auto* sheetHome = new QWidget;
  auto* sheet = new brisel::SheetPagesNavigator(sheetHome, window.currentPage());
  pushSheetPage(sheetHome, [] { return new QWidget; });
  EXPECT_EQ(sheet->depth(), 2);
  EXPECT_EQ(sheet->routeKindAt(1), brisel::RouteKind::card);
  EXPECT_EQ(window.depth(), 2);
  // Without a navigator nothing is made.
  bool made = false;
  QWidget alone;
  pushSheetPage(&alone, [&] {
    made = true;
    return new QWidget;
  });
  EXPECT_FALSE(made);
}

}  // namespace
}  // namespace korvel::screens
