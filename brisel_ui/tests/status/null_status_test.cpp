#include "brisel_ui/status/null_status.h"

#include <gtest/gtest.h>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/retranslation.h"
#include "brisel_ui/routes/navigator.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

TEST(NullStatusSlot, FollowsTheStateOfTheData) {
  struct Case {
    bool loaded, empty, filtered;
    NullStatusSlot slot;
  };
  const Case cases[] = {
      {false, true, true, NullStatusSlot::loading},  {true, false, true, NullStatusSlot::content},
      {true, true, true, NullStatusSlot::noResults}, {true, true, false, NullStatusSlot::empty},
  };
  for (const Case& c : cases) EXPECT_EQ(nullStatusSlotOf(c.loaded, c.empty, c.filtered), c.slot);
}

class NullStatusTest : public ::testing::Test {
 protected:
  test::ManualFrames manual;
  BriselApp app{nullptr, std::make_shared<EnglishUiLocalizations>()};
  QWidget* root = new QWidget;
  void SetUp() override {
    app.setHome(root);
    test::showOffscreen(app, {600, 700});
  }
  void advance(milliseconds ms) {
    manual.clock.advance(ms);
    test::settle();
  }
  NullStatusSwitcher* switcher(bool loading, bool hold, bool withLoadingView = true) {
    auto* s = new NullStatusSwitcher({.loading = loading,
                                      .empty = true,
                                      .loadingView = withLoadingView ? new QWidget : nullptr,
                                      .emptyView = new QWidget,
                                      .content = new QWidget,
                                      .holdUntilArrival = hold},
                                     root);
    s->resize(400, 400);
    s->show();
    return s;
  }
};

TEST_F(NullStatusTest, AHeldSwitcherShowsTheLoadingViewOnlyAfter400Ms) {
  NullStatusSwitcher* quick = switcher(true, true);
  EXPECT_EQ(quick->slot(), std::nullopt);
  advance(milliseconds(300));
  quick->setLoading(false);
  advance(milliseconds(200));
  EXPECT_EQ(quick->slot(), NullStatusSlot::empty) << "a quick load never shows the loading view";
  EXPECT_FALSE(quick->showsLoadingStatus());

  NullStatusSwitcher* slow = switcher(true, true);
  advance(milliseconds(399));
  EXPECT_EQ(slow->slot(), std::nullopt);
  advance(milliseconds(1));
  EXPECT_EQ(slow->slot(), NullStatusSlot::loading);

  EXPECT_EQ(switcher(true, false)->slot(), NullStatusSlot::loading) << "not held: at once";
}

TEST_F(NullStatusTest, AHeldSwitcherWithoutALoadingViewShowsNothingUntilLoaded) {
  NullStatusSwitcher* s = switcher(true, true, false);
  advance(milliseconds(1000));
  EXPECT_EQ(s->slot(), std::nullopt);
  EXPECT_EQ(s->currentView(), nullptr);
  s->setLoading(false);
  EXPECT_EQ(s->slot(), NullStatusSlot::empty);
}

TEST_F(NullStatusTest, AHeldSwitcherHoldsTheEntranceOfItsPageUntilLoaded) {
  auto* navigator = new Navigator(new QWidget, root);
  navigator->resize(400, 400);
  navigator->show();
  const auto pushHeld = [&](bool loading) {
    auto* page = new QWidget;
    auto* s = new NullStatusSwitcher({.loading = loading, .loadingView = new QWidget, .holdUntilArrival = true},
                                     new QWidget(page));
    navigator->push(page, RouteKind::card);
    return s;
  };
  NullStatusSwitcher* held = pushHeld(true);
  advance(milliseconds(96));
  EXPECT_DOUBLE_EQ(navigator->transitionValue(), 0) << "the page waits for its data";
  held->setLoading(false);
  advance(milliseconds(16));
  EXPECT_GT(navigator->transitionValue(), 0) << "and comes in once it is there";
  advance(milliseconds(1000));

  pushHeld(false);
  advance(milliseconds(16));
  EXPECT_GT(navigator->transitionValue(), 0) << "loaded data holds nothing";
}

TEST_F(NullStatusTest, OnceLoadedItStaysLoaded) {
  NullStatusSwitcher* s = switcher(true, false);
  s->setLoading(false);
  s->setLoading(true);
  EXPECT_TRUE(s->loaded());
  EXPECT_EQ(s->slot(), NullStatusSlot::empty);
}

TEST_F(NullStatusTest, AnEmptyFilteredResultShowsNoResultsThenTheEmptyStateWithASwitch) {
  NullStatusSwitcher* s = switcher(false, false);
  s->setFiltered(true);
  EXPECT_EQ(s->slot(), NullStatusSlot::noResults);
  advance(milliseconds(0));
  advance(milliseconds(320));
  EXPECT_FALSE(s->isSwitching());
  ASSERT_NE(s->currentView(), nullptr);
  EXPECT_NE(dynamic_cast<NullStatus*>(s->currentView()), nullptr) << "the kit's own no-results state";
  s->setFiltered(false);
  EXPECT_EQ(s->slot(), NullStatusSlot::empty);
  EXPECT_TRUE(s->isSwitching());
  advance(milliseconds(0));
  advance(milliseconds(320));
  EXPECT_FALSE(s->isSwitching());
  EXPECT_TRUE(s->currentView()->isVisible());
}

// Each view sees its switch animation as its presence, and what is inside it runs during the
// switch: an illustration in the incoming empty state starts its entrance with it.
TEST_F(NullStatusTest, ViewsMoveWithTheirSwitch) {
  auto* art = new EmptyIllustration(NullStatusIllustration::rules, 120);
  auto* loadingView = new QWidget;
  auto* reader = new test::Reader(loadingView, [](ScopeWatcher& w) { (void)ActivityPresence::animationOf(w); });
  auto* s = new NullStatusSwitcher({.loading = true, .empty = true, .loadingView = loadingView, .emptyView = art}, root);
  s->resize(400, 400);
  s->show();
  test::settle();
  AnimationController* presence = ActivityPresence::animationOf(*reader->watcher);
  ASSERT_NE(presence, nullptr);
  EXPECT_EQ(presence->value(), 1) << "the first view shows at once";
  s->setLoading(false);
  test::settle();
  EXPECT_EQ(presence->status(), AnimationStatus::reverse);
  EXPECT_TRUE(art->started()) << "the incoming view is shown while it is drawn in";
  EXPECT_LT(art->progress(), 1);
  EXPECT_FALSE(QRect(QPoint(), s->size()).intersects(art->parentWidget()->geometry()))
      << "but away from the pointer meanwhile";
  advance(milliseconds(0));
  advance(milliseconds(320));
  EXPECT_FALSE(s->isSwitching());
  EXPECT_EQ(art->parentWidget()->geometry(), QRect(QPoint(), s->size()));
}

TEST_F(NullStatusTest, ItemsEnterAfterTheirDelays) {
  struct Case {
    bool title, message, action;
    std::vector<int> delays;
  };
  const Case cases[] = {
      {true, true, true, {0, 60, 240, 360}},
      {false, true, false, {0, 240}},
      {false, false, true, {0, 240}},
      {true, false, true, {0, 60, 240}},
  };
  for (const Case& c : cases) {
    NullStatus status({.title = c.title ? std::optional(QStringLiteral("Nothing here")) : std::nullopt,
                       .message = c.message ? std::optional(QStringLiteral("Add one")) : std::nullopt,
                       .action = c.action ? new QWidget : nullptr},
                      root);
    EXPECT_EQ(status.itemDelays(), c.delays);
  }
}

// A change of language redraws the title and message of an empty state already shown, as they
// are drawn in the new language from the start.
TEST_F(NullStatusTest, AChangeOfLanguageRedrawsTheShownTitleAndMessage) {
  setTextRetranslator([](const QString& shown) -> std::optional<QString> {
    if (!shown.startsWith(QStringLiteral("en:"))) return std::nullopt;
    return QStringLiteral("zh:") + shown.mid(3) + QStringLiteral(" again");
  });
  const auto shownWith = [this](const QString& title, const QString& message) {
    auto* status = new NullStatus({.title = title, .message = message}, root);
    status->setGeometry(0, 0, 400, 500);
    status->show();
    return status;
  };
  NullStatus* switched = shownWith(QStringLiteral("en:Nothing here"), QStringLiteral("en:Add one"));
  advance(milliseconds(1000));
  retranslateWidgets();
  NullStatus* fresh = shownWith(QStringLiteral("zh:Nothing here again"), QStringLiteral("zh:Add one again"));
  switched->raise();
  advance(milliseconds(1000));
  setTextRetranslator({});
  // The illustration moves with the clock; the title and message are items 1 and 2.
  for (std::size_t item : {1u, 2u})
    EXPECT_EQ(switched->items()[item]->grab().toImage(), fresh->items()[item]->grab().toImage()) << item;
}

TEST_F(NullStatusTest, AShortViewUsesTheSmallIllustration) {
  EXPECT_EQ(NullStatus({}, root).illustrationSize(), 160);
  app.resize(600, 500);
  EXPECT_EQ(NullStatus({}, root).illustrationSize(), 120);
}

TEST_F(NullStatusTest, TheIllustrationPlaysItsEntranceOnlyOnASettledPage) {
  auto* settled = new EmptyIllustration(NullStatusIllustration::logs, 160, root);
  EXPECT_EQ(settled->progress(), 1) << "it rests complete until shown";
  settled->show();
  EXPECT_EQ(settled->progress(), 0);
  advance(milliseconds(0));
  advance(milliseconds(450));
  EXPECT_GT(settled->progress(), 0.4);
  EXPECT_LT(settled->progress(), 0.6);
  advance(milliseconds(500));
  EXPECT_EQ(settled->progress(), 1);

  auto* moving = new QWidget(root);
  new RouteMotionScope(moving, true);
  auto* arriving = new EmptyIllustration(NullStatusIllustration::logs, 160, moving);
  moving->show();
  EXPECT_TRUE(arriving->started());
  EXPECT_EQ(arriving->progress(), 1) << "drawn finished while its route slides in";
}

}  // namespace
}  // namespace brisel
