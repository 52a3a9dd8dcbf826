// The held keys from real key events: a press seen once however far it climbs, repeats and
// releases, and an exclusive listener that keeps every key and shortcut from the window.

#include "brisel_ui/core/held_keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QTest>

#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

// Counts the presses that reach it; lets them climb on to its parent.
class HeldKeyCounter final : public QWidget {
 public:
  using QWidget::QWidget;
  int presses = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    ++presses;
    event->ignore();
  }
};

void sendHeldKey(QWidget* to, QEvent::Type type, quint32 scan, int key, bool repeat = false) {
  QKeyEvent event(type, key, Qt::NoModifier, scan, 0, 0, QString(), repeat);
  QApplication::sendEvent(to, &event);
}

TEST(HeldKeys, APressIsHeardOnceWhileItClimbsAndRepeatsAndReleasesFollow) {
  HeldKeys& held = HeldKeys::instance();
  QWidget window;
  auto* child = new HeldKeyCounter(&window);
  test::showOffscreen(window);
  std::vector<KeyEventKind> heard;
  korvel::Subscription listening = held.listen([&heard](const KeyEventInfo& event) {
    heard.push_back(event.kind);
    return false;
  });

  // Other tests may have left keys down; these are kept apart from theirs.
  const std::vector<HeldKey> before = held.keys();
  const auto heldNow = [&held, &before] {
    return std::vector<HeldKey>(held.keys().begin() + std::ptrdiff_t(before.size()), held.keys().end());
  };
  sendHeldKey(child, QEvent::KeyPress, 37, Qt::Key_Control);
  EXPECT_EQ(heldNow(), (std::vector<HeldKey>{{37, Qt::Key_Control}}));
  // The same key again: its repeat. Without a scan code a key is told by its Qt key.
  sendHeldKey(child, QEvent::KeyPress, 37, Qt::Key_Control, true);
  sendHeldKey(child, QEvent::KeyPress, 0, Qt::Key_F19);
  EXPECT_EQ(heldNow(), (std::vector<HeldKey>{{37, Qt::Key_Control}, {0, Qt::Key_F19}}));
  // An auto-repeat's release between its presses keeps the key down.
  sendHeldKey(child, QEvent::KeyRelease, 0, Qt::Key_F19, true);
  EXPECT_EQ(heldNow().size(), 2u);
  sendHeldKey(child, QEvent::KeyRelease, 0, Qt::Key_F19);
  sendHeldKey(child, QEvent::KeyRelease, 37, Qt::Key_Control);
  EXPECT_EQ(held.keys(), before);
  // A press of a held key without the repeat flag is a new press whose release went missing.
  sendHeldKey(child, QEvent::KeyPress, 0, Qt::Key_F18);
  sendHeldKey(child, QEvent::KeyPress, 0, Qt::Key_F18);
  EXPECT_EQ(heldNow(), (std::vector<HeldKey>{{0, Qt::Key_F18}}));
  sendHeldKey(child, QEvent::KeyRelease, 0, Qt::Key_F18);
  EXPECT_EQ(held.keys(), before);
  EXPECT_EQ(heard, (std::vector{KeyEventKind::down, KeyEventKind::repeat, KeyEventKind::down, KeyEventKind::up,
                                KeyEventKind::up, KeyEventKind::down, KeyEventKind::down, KeyEventKind::up}));
  EXPECT_EQ(child->presses, 5) << "the widgets still get every press";
}

TEST(HeldKeys, AnExclusiveListenerKeepsKeysAndShortcutsFromTheWindowUntilItStops) {
  QWidget window;
  auto* field = new HeldKeyCounter(&window);
  field->setFocusPolicy(Qt::StrongFocus);
  int fired = 0;
  auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), &window);
  QObject::connect(shortcut, &QShortcut::activated, [&fired] { ++fired; });
  test::showOffscreen(window);
  field->setFocus();

  int heard = 0;
  {
    korvel::Subscription listening = HeldKeys::instance().listen(
        [&heard](const KeyEventInfo& event) {
          heard += event.kind == KeyEventKind::down;
          return false;
        },
        true);
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(field->presses, 0);
    EXPECT_EQ(heard, 3) << "control, K and Escape";
  }
  QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(fired, 1);
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(field->presses, 2) << "control's own press and Escape; the shortcut took K";
}

}  // namespace
}  // namespace brisel
