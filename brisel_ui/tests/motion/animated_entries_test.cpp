#include "brisel_ui/motion/animated_entries.h"

#include <gtest/gtest.h>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/motion/animated_visibility.h"
#include "brisel_ui/motion/entry_transitions.h"
#include "brisel_ui/motion/fade_through.h"
#include "platform/async/microtask.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

TEST(MergeLeavingEntries, RemovedEntriesStayBeforeTheNextSurvivor) {
  const auto key = [](char c) { return c; };
  struct Case {
    std::string old, fresh, merged;
  };
  const Case cases[] = {
      {"abcd", "ad", "abcd"},   // b and c wait before d
      {"abcd", "ab", "abcd"},   // the last two stay at the end
      {"abc", "xbc", "xabc"},   // a stays just before b
      {"abc", "cab", "cab"},    // a move keeps no one behind
      {"ab", "", "ab"},
  };
  for (const Case& c : cases) {
    const std::vector<char> old(c.old.begin(), c.old.end()), fresh(c.fresh.begin(), c.fresh.end());
    const auto merged = mergeLeavingEntries(old, fresh, key);
    EXPECT_EQ(std::string(merged.begin(), merged.end()), c.merged) << c.old << " → " << c.fresh;
  }
}

class EntryTransitionsTest : public ::testing::Test {
 protected:
  test::ManualFrames manual;
  std::vector<std::string> removed;
  EntryTransitions<std::string> transitions{manual.frames, [this](const std::string& k) { removed.push_back(k); }};
  void advance(milliseconds ms) {
    manual.clock.advance(ms);
    korvel::async::drainMicrotasks();
  }
};

TEST_F(EntryTransitionsTest, PositionsFollowTheKeysThatStay) {
  transitions.update({"a"});
  EXPECT_EQ(transitions.positionOf("a"), ItemPosition::startAndEnd);
  transitions.update({"a", "b", "c"});
  EXPECT_EQ(transitions.positionOf("a"), ItemPosition::start);
  EXPECT_EQ(transitions.positionOf("b"), ItemPosition::middle);
  EXPECT_EQ(transitions.positionOf("c"), ItemPosition::end);
  transitions.update({"a", "b"}, 1);
  EXPECT_EQ(transitions.positionOf("b"), ItemPosition::middle) << "rows follow: no entry is the end";
  transitions.leave("b", milliseconds(300));
  transitions.update({"a", "b"});
  EXPECT_EQ(transitions.positionOf("a"), ItemPosition::startAndEnd);
  EXPECT_EQ(transitions.positionOf("b"), ItemPosition::middle) << "a leaving key keeps its last place";
}

TEST_F(EntryTransitionsTest, AKeyThatComesBackWhileLeavingTurnsRoundAndStays) {
  transitions.leave("a", milliseconds(300));
  advance(milliseconds(0));
  advance(milliseconds(160));
  const double midway = transitions.controllerOf("a")->value();
  ASSERT_GT(midway, 0);
  ASSERT_LT(midway, 1);
  transitions.enter("a", milliseconds(300));
  EXPECT_FALSE(transitions.isLeaving("a"));
  advance(milliseconds(16));
  EXPECT_GE(transitions.controllerOf("a")->value(), midway);
  advance(milliseconds(400));
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(transitions.controllerOf("a")->value(), 1);
}

TEST_F(EntryTransitionsTest, ALeftKeyIsReportedAndItsControllerGoes) {
  transitions.leave("a", milliseconds(300));
  advance(milliseconds(0));
  advance(milliseconds(320));
  EXPECT_EQ(removed, std::vector<std::string>{"a"});
  EXPECT_EQ(transitions.controllerOf("a"), nullptr);
  EXPECT_EQ(transitions.positionOf("a"), std::nullopt);
}

class AnimatedEntriesTest : public ::testing::Test {
 protected:
  test::ManualFrames manual;
  QWidget window;
  void SetUp() override { test::showOffscreen(window, {400, 400}); }
  void advance(milliseconds ms) {
    manual.clock.advance(ms);
    test::settle();
  }
  class Row final : public QWidget {
   public:
    explicit Row(int height) : _height(height) {}
    QSize sizeHint() const override { return {100, _height}; }

   private:
    int _height;
  };
  static QWidget* row(int height = 40) { return new Row(height); }
};

TEST_F(AnimatedEntriesTest, EntriesPresentFromTheStartShowFully) {
  auto* entries = new AnimatedEntries({{"a", row()}, {"b", row()}}, true, &window);
  entries->show();
  EXPECT_EQ(entries->sizeHint().height(), 80);
  EXPECT_TRUE(entries->transitionOf("a")->isSettled());
}

TEST_F(AnimatedEntriesTest, RemovingTheLastTwoKeepsThemAtTheEndUntilBothHaveLeft) {
  auto* entries = new AnimatedEntries({{"a", row()}, {"b", row()}, {"c", row()}}, true, &window);
  entries->resize(300, 120);
  entries->show();
  entries->setEntries({{"a", entries->transitionOf("a")->child()}});
  EXPECT_EQ(entries->shownKeys(), (std::vector<QString>{"a", "b", "c"}));
  EXPECT_TRUE(entries->transitionOf("b")->isIgnoring()) << "leaving entries take no pointer";
  advance(milliseconds(0));
  advance(milliseconds(150));
  EXPECT_EQ(entries->shownKeys().size(), 3u);
  EXPECT_LT(entries->sizeHint().height(), 120);
  EXPECT_GT(entries->sizeHint().height(), 40);
  advance(milliseconds(200));
  EXPECT_EQ(entries->shownKeys(), std::vector<QString>{"a"});
  EXPECT_EQ(entries->sizeHint().height(), 40);
}

TEST_F(AnimatedEntriesTest, AnEntryOpensItsHeightThenFadesIn) {
  auto* entries = new AnimatedEntries({}, false, &window);
  entries->show();
  entries->setEntries({{"a", row(100)}});
  EntryTransition* a = entries->transitionOf("a");
  advance(milliseconds(0));
  advance(milliseconds(96));
  EXPECT_GT(a->sizeFactor(), 0);
  EXPECT_EQ(a->opacity(), 0) << "fades in during the second half only";
  advance(milliseconds(112));
  EXPECT_GT(a->opacity(), 0);
  advance(milliseconds(200));
  EXPECT_TRUE(a->isSettled());
  EXPECT_TRUE(a->child()->isVisible());
}

TEST_F(AnimatedEntriesTest, AWrappingChildIsAsTallAsItsWidthMakesIt) {
  class Wrapping final : public QWidget {
   public:
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return 8000 / width; }
    QSize sizeHint() const override { return {100, 20}; }
  };
  auto* child = new Wrapping;
  auto* transition = new EntryTransition(child, &window);
  transition->resize(200, 40);
  transition->show();
  ASSERT_TRUE(transition->hasHeightForWidth());
  EXPECT_EQ(transition->heightForWidth(200), 40);
  EXPECT_EQ(child->height(), 40) << "settled, the child gets its height for the width";
  EntryTransitions<QString> transitions(manual.frames, {});
  transitions.leave("a", milliseconds(300));
  transition->setAnimation(transitions.controllerOf("a"));
  advance(milliseconds(0));
  advance(milliseconds(150));
  EXPECT_GT(transition->heightForWidth(200), 0);
  EXPECT_LT(transition->heightForWidth(200), 40);
  transition->setAnimation(nullptr);
}

TEST_F(AnimatedEntriesTest, UnderReducedMotionChangesCompleteInOneFrame) {
  manual.frames.setReducedMotion(true);
  auto* entries = new AnimatedEntries({{"a", row()}}, false, &window);
  entries->show();
  entries->setEntries({{"b", row()}});
  advance(milliseconds(0));
  advance(milliseconds(16));
  EXPECT_EQ(entries->shownKeys(), std::vector<QString>{"b"});
  manual.frames.setReducedMotion(false);
}

TEST_F(AnimatedEntriesTest, VisibilityHidesTheViewThatWasShown) {
  auto* first = row(60);
  auto* visibility = new AnimatedVisibility(AnimatedVisibility::Motion::bottomNavigation, true, first, &window);
  visibility->resize(200, 60);
  visibility->show();
  test::settle();
  EXPECT_TRUE(first->isVisible());
  visibility->setVisibility(false);
  auto* second = row(60);
  visibility->setChild(second);
  EXPECT_EQ(visibility->presentedChild(), first) << "the shown view is the one that leaves";
  EXPECT_FALSE(first->isVisible()) << "a hiding view takes no input";
  EXPECT_TRUE(visibility->testAttribute(Qt::WA_TransparentForMouseEvents));
  advance(milliseconds(0));
  advance(milliseconds(320));
  EXPECT_FALSE(visibility->includesChild());
  EXPECT_EQ(visibility->sizeHint(), QSize(0, 0));
  visibility->setVisibility(true);
  EXPECT_EQ(visibility->presentedChild(), second);
}

TEST_F(AnimatedEntriesTest, HidingAnAlreadyHiddenVisibilityStartsNothing) {
  auto* visibility = new AnimatedVisibility(AnimatedVisibility::Motion::sidebar, false, row(), &window);
  visibility->show();
  visibility->setVisibility(true);
  visibility->setVisibility(false);  // turns round at once: still at 0
  EXPECT_FALSE(visibility->includesChild());
  EXPECT_FALSE(visibility->controller().isAnimating());
}

TEST_F(AnimatedEntriesTest, TwoQuickSwitchesKeepThreeViewsAliveUntilTheirControllersEnd) {
  auto* switcher = new PageTransitionSwitcher(milliseconds(300), paintFadeThrough, row(), "a", &window);
  switcher->resize(200, 200);
  switcher->show();
  EXPECT_EQ(switcher->activeCount(), 1);
  EXPECT_FALSE(switcher->isTransitioning()) << "the first child shows at once";
  switcher->setChild(row(), "b");
  advance(milliseconds(48));
  switcher->setChild(row(), "c");
  EXPECT_EQ(switcher->activeCount(), 3);
  advance(milliseconds(270));
  EXPECT_EQ(switcher->activeCount(), 2) << "a's way out ended";
  advance(milliseconds(60));
  EXPECT_EQ(switcher->activeCount(), 1);
  EXPECT_TRUE(switcher->currentChild()->isVisible());
  // Same kind, same key: in place, no transition.
  switcher->setChild(row(), "c");
  EXPECT_FALSE(switcher->isTransitioning());
}

// Pictures of moving boxes are taken on the next turn. Taking one delivers the window's
// pending resizes: taken inside a box's resize, it sent that resize again from inside the
// picture until the stack overflowed; taken while a widget was built, it reached the
// widget's resize before its members were there.
TEST_F(AnimatedEntriesTest, PicturesOfMovingBoxesWaitForTheResizesAndBuildsAroundThem) {
  // A page still being built, not shown yet, as a sheet's page is.
  auto* page = new QWidget(&window);
  auto* entries = new AnimatedEntries({{"a", row()}}, false, page);
  entries->show();
  entries->setEntries({{"a", entries->transitionOf("a")->child()}, {"b", row()}});
  entries->resize(300, 120);
  EXPECT_FALSE(page->grab().isNull()) << "the entering box was resized while unseen";
  EXPECT_FALSE(entries->transitionOf("b")->isSettled());

  // A line whose resize places a box it makes in its constructor, around a switch.
  class Line final : public QWidget {
   public:
    explicit Line(QWidget* parent) : QWidget(parent) {
      resize(120, 20);
      auto* box = new PageTransitionSwitcher(milliseconds(300), paintFadeThrough, nullptr, {}, this);
      box->setChild(row(), "a");
      _box = box;
    }

   protected:
    void resizeEvent(QResizeEvent*) override { _box->setGeometry(rect()); }

   private:
    PageTransitionSwitcher* _box = nullptr;
  };
  auto* line = new Line(page);
  page->show();
  test::settle();
  auto* box = line->findChild<PageTransitionSwitcher*>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size(), QSize(120, 20));
  EXPECT_TRUE(box->isTransitioning());
  EXPECT_FALSE(box->currentChild()->isVisible()) << "painted from its picture while it fades in";
  advance(milliseconds(0));
  advance(milliseconds(400));
  EXPECT_TRUE(box->currentChild()->isVisible());
  EXPECT_TRUE(entries->transitionOf("b")->isSettled());
  EXPECT_TRUE(entries->transitionOf("b")->child()->isVisible());
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

class PositionReader final : public QWidget {
 public:
  PositionReader() : watcher(new ScopeWatcher(this, [this] { position = ItemPositionProvider::of(*watcher); })) {
    watcher->refreshNow();
  }
  QSize sizeHint() const override { return {100, 40}; }
  ScopeWatcher* watcher;
  std::optional<ItemPosition> position;
};

TEST(AnimatedEntriesGroup, EachEntryReadsItsPlaceInTheGroup) {
  test::ManualFrames manual;
  QWidget window;
  auto* a = new PositionReader;
  auto* b = new PositionReader;
  auto* c = new PositionReader;
  auto* entries = new AnimatedEntries({{"a", a}, {"b", b}, {"c", c}}, true, &window);
  test::showOffscreen(window, {300, 300});
  EXPECT_EQ(a->position, ItemPosition::start);
  EXPECT_EQ(b->position, ItemPosition::middle);
  EXPECT_EQ(c->position, ItemPosition::end);
  entries->setEntries({{"a", a}});
  test::settle();
  EXPECT_EQ(a->position, ItemPosition::startAndEnd);
}

}  // namespace
}  // namespace brisel
