#include "brisel_ui/core/focus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

QWidget* node(QWidget* parent, const QRect& geometry) {
  auto* w = new QWidget(parent);
  w->setFocusPolicy(Qt::StrongFocus);
  w->setGeometry(geometry);
  return w;
}

QWidget* scopeHost(QWidget* parent, const QRect& geometry, FocusScope::Options options = {}) {
  auto* w = new QWidget(parent);
  w->setGeometry(geometry);
  new FocusScope(w, options);
  return w;
}

void pointerPress(QWidget& window) { QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(1, 1)); }

// ---- keyboard focus flag ----

// Where the key is typed.
enum class Target { plain, field, readOnlyField, list, spinBox, marked };

struct KeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  Target target;
  bool raises;
};

QWidget* targetOf(QWidget& window, Target kind) {
  QWidget* w = nullptr;
  switch (kind) {
    case Target::plain: return node(&window, {0, 0, 40, 40});
    case Target::field: w = new QLineEdit(&window); break;
    case Target::readOnlyField: {
      auto* field = new QLineEdit(&window);
      field->setReadOnly(true);
      w = field;
      break;
    }
    case Target::list: {
      auto* list = new QListWidget(&window);
      list->addItems({QStringLiteral("a"), QStringLiteral("b")});
      w = list;
      break;
    }
    case Target::spinBox: w = new QSpinBox(&window); break;
    case Target::marked:
      w = node(&window, {0, 0, 40, 40});
      markAsTextInput(w);
      break;
  }
  w->setFocusPolicy(Qt::StrongFocus);
  w->setGeometry(0, 50, 100, 60);
  return w;
}

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class FocusFlagKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FocusFlagKeys, RaiseTheFlagOnlyForFocusMoves) {
  const KeyCase& c = GetParam();
  QWidget window;
  QWidget* target = targetOf(window, c.target);
  auto* adapter = new RemoteFocusAdapter(&window);
  test::showOffscreen(window);
  target->setFocus();
  pointerPress(window);
  target->setFocus();
  ASSERT_FALSE(FocusMovedByKey::instance().active());

  QTest::keyPress(target, c.key, c.modifiers);
  EXPECT_EQ(FocusMovedByKey::instance().active(), c.raises);
  delete adapter;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FocusFlagKeys,
    ::testing::Values(KeyCase{"Letter", Qt::Key_A, Qt::NoModifier, Target::plain, false},
                      KeyCase{"Space", Qt::Key_Space, Qt::NoModifier, Target::plain, false},
                      KeyCase{"Tab", Qt::Key_Tab, Qt::NoModifier, Target::plain, true},
                      KeyCase{"ShiftTab", Qt::Key_Backtab, Qt::ShiftModifier, Target::plain, true},
                      KeyCase{"Enter", Qt::Key_Return, Qt::NoModifier, Target::plain, true},
                      KeyCase{"NumpadEnter", Qt::Key_Enter, Qt::KeypadModifier, Target::plain, true},
                      KeyCase{"Select", Qt::Key_Select, Qt::NoModifier, Target::plain, true},
                      KeyCase{"Arrow", Qt::Key_Down, Qt::NoModifier, Target::plain, true},
                      KeyCase{"ArrowWhileEditingText", Qt::Key_Left, Qt::NoModifier, Target::field, false},
                      KeyCase{"TabWhileEditingText", Qt::Key_Tab, Qt::NoModifier, Target::field, true},
                      KeyCase{"ArrowInAReadOnlyField", Qt::Key_Left, Qt::NoModifier, Target::readOnlyField, true},
                      KeyCase{"ArrowInAList", Qt::Key_Down, Qt::NoModifier, Target::list, true},
                      KeyCase{"ArrowInASpinBox", Qt::Key_Up, Qt::NoModifier, Target::spinBox, false},
                      KeyCase{"ArrowInAMarkedTextInput", Qt::Key_Left, Qt::NoModifier, Target::marked, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FocusMovedByKey, KeyReleasesChangeNothingAndAPointerPressLowersTheFlag) {
  QWidget window;
  auto* plain = node(&window, {0, 0, 40, 40});
  auto* adapter = new RemoteFocusAdapter(&window);
  test::showOffscreen(window);
  plain->setFocus();
  pointerPress(window);
  int changes = 0;
  auto listening = FocusMovedByKey::instance().addListener([&] { ++changes; });

  QTest::keyRelease(plain, Qt::Key_Tab);
  EXPECT_FALSE(FocusMovedByKey::instance().active());
  QTest::keyPress(plain, Qt::Key_Down);
  QTest::keyPress(plain, Qt::Key_Up);
  QTest::keyRelease(plain, Qt::Key_Up);
  EXPECT_TRUE(FocusMovedByKey::instance().active());
  EXPECT_EQ(changes, 1) << "listeners hear of changes only";
  pointerPress(window);
  EXPECT_FALSE(FocusMovedByKey::instance().active());
  EXPECT_EQ(changes, 2);
  delete adapter;
}

TEST(FocusMovedByKey, WatchesInputWhileAnyAdapterLives) {
  QWidget window;
  auto* plain = node(&window, {0, 0, 40, 40});
  test::showOffscreen(window);
  auto& flag = FocusMovedByKey::instance();
  ASSERT_FALSE(flag.isListeningToInput());
  auto* first = new RemoteFocusAdapter(&window);
  auto* second = new RemoteFocusAdapter(&window);
  EXPECT_EQ(flag.holders(), 2);
  plain->setFocus();
  QTest::keyPress(plain, Qt::Key_Tab);
  ASSERT_TRUE(flag.active());

  delete first;
  EXPECT_TRUE(flag.isListeningToInput());
  EXPECT_TRUE(flag.active());
  int changes = 0;
  auto listening = flag.addListener([&] { ++changes; });
  delete second;
  EXPECT_FALSE(flag.isListeningToInput());
  EXPECT_FALSE(flag.active());
  EXPECT_EQ(changes, 0) << "the last release lowers the flag silently";
  QTest::keyPress(plain, Qt::Key_Tab);
  EXPECT_FALSE(flag.active());
}

TEST(RemoteFocusAdapter, MarksItsSubtreeAsNotRemote) {
  QWidget window;
  new RemoteFocusAdapter(&window);
  auto* reader = new test::Reader(&window, [](ScopeWatcher&) {});
  EXPECT_FALSE(isRemoteOf(*reader->watcher));
  QWidget elsewhere;
  auto* outside = new test::Reader(&elsewhere, [](ScopeWatcher&) {});
  EXPECT_FALSE(isRemoteOf(*outside->watcher));
}

// ---- directional traversal ----

// A page with a group scope at its top left holding the focused control at (10, 10).
class PageTraversal : public ::testing::Test {
 protected:
  PageTraversal() {
    page = new QWidget(&window);
    page->setGeometry(0, 0, 800, 600);
    new PageFocusScope(page);
    group = scopeHost(page, {0, 0, 100, 300});
    current = node(group, {10, 10, 50, 50});
  }

  void show() {
    test::showOffscreen(window);
    current->setFocus();
  }
  bool move(TraversalDirection direction) {
    return FocusTraversalGroup::of(current)->policy().inDirection(QApplication::focusWidget(), direction);
  }

  QWidget window;
  QWidget* page;
  QWidget* group;
  QWidget* current;
};

TEST_F(PageTraversal, DownNeverLeavesItsColumnAndTheSearchEndsAtTheRoot) {
  node(page, {200, 200, 50, 50});
  node(page, {61, 400, 50, 50});
  show();
  EXPECT_FALSE(move(TraversalDirection::down));
  EXPECT_EQ(QApplication::focusWidget(), current);
}

TEST_F(PageTraversal, RightWithoutCandidatesInTheBandTakesTheNearestRow) {
  node(page, {120, 200, 40, 40});
  QWidget* nearestRow = node(page, {600, 70, 40, 40});
  show();
  EXPECT_TRUE(move(TraversalDirection::right));
  EXPECT_EQ(QApplication::focusWidget(), nearestRow);
}

TEST_F(PageTraversal, NeverPicksInsideAScopeThatSkipsTraversal) {
  QWidget* skipping = scopeHost(page, {0, 320, 300, 100}, {.skipTraversal = true});
  node(skipping, {10, 10, 50, 50});
  QWidget* farther = node(page, {20, 500, 50, 50});
  show();
  EXPECT_TRUE(move(TraversalDirection::down));
  EXPECT_EQ(QApplication::focusWidget(), farther);
}

TEST_F(PageTraversal, ThePageSearchNeverReturnsToTheScopeItStartedFrom) {
  node(group, {70, 20, 20, 20});
  QWidget* outside = node(page, {300, 10, 50, 50});
  show();
  EXPECT_EQ(PageTraversalPolicy::searchPage(current, FocusScope::of(current), TraversalDirection::right), outside);
  EXPECT_EQ(PageTraversalPolicy::searchPage(current, FocusScope::of(current), TraversalDirection::left), nullptr);
}

TEST_F(PageTraversal, ArrowKeysMoveInTheScopeThenAcrossThePageAndRetraceBack) {
  QWidget* second = node(group, {10, 100, 50, 50});
  QWidget* third = node(group, {10, 200, 50, 50});
  QWidget* beyond = node(page, {150, 30, 50, 50});
  new DirectionalFocusKeys(&window);
  show();

  QTest::keyClick(current, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), second);
  QTest::keyClick(second, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), third);
  QTest::keyClick(third, Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), second);
  QTest::keyClick(second, Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), current);
  // Nothing more to the right inside the group: the page search takes over.
  QTest::keyClick(current, Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), beyond);
  // And a move with nowhere to go leaves focus where it is.
  QTest::keyClick(beyond, Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), beyond);
}

TEST_F(PageTraversal, ArrowKeysThatTheFocusedControlUsesStayWithIt) {
  auto* field = new QLineEdit(group);
  field->setGeometry(10, 100, 80, 30);
  field->setText(QStringLiteral("abc"));
  node(group, {10, 200, 50, 50});
  node(page, {200, 100, 50, 50});
  new DirectionalFocusKeys(&window);
  show();
  field->setFocus();
  field->setCursorPosition(1);
  QTest::keyClick(field, Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), field);
  EXPECT_EQ(field->cursorPosition(), 2);
}

TEST(BriselApp, HoldsFocusItselfUntilTheUserMovesIt) {
  BriselApp app(nullptr, nullptr);
  auto* home = new QWidget;
  QWidget* first = node(home, {10, 10, 50, 50});
  QWidget* below = node(home, {10, 100, 50, 50});
  app.setHome(home);
  test::showOffscreen(app);
  EXPECT_EQ(QApplication::focusWidget(), &app) << "no control looks focused at start";
  QTest::keyClick(&app, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), first);
  EXPECT_TRUE(FocusMovedByKey::instance().active());
  QTest::keyClick(first, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), below) << "the root moves focus with the arrow keys";
}

}  // namespace
}  // namespace brisel
