#pragma once

// A shown kit root over a bare home, for tests that open dialogs, sheets and pages on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <optional>
#include <vector>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/text/form_fields.h"
#include "brisel_ui/text/text_field.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {

// A click where the user would click: on the deepest widget under `at` (the centre when none
// is given).
inline void clickWhereUserWould(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
  QPoint point = at.value_or(widget->rect().center());
  while (QWidget* child = widget->childAt(point)) {
    point = child->mapFrom(widget, point);
    widget = child;
  }
  QTest::mouseClick(widget, Qt::LeftButton, {}, point);
}

// Presses the mouse on the middle of `item` (on the deepest widget there), moves it in eight
// steps to just below the top of `target` and lets go there, as a user drags a row of a
// sortable list.
inline void dragWhereUserWould(QWidget* item, QWidget* target) {
  QWidget* grab = item;
  QPoint start = item->rect().center();
  while (QWidget* child = grab->childAt(start)) {
    start = child->mapFrom(grab, start);
    grab = child;
  }
  // Taken before the press: a lifted row's widgets may move with the gap it leaves.
  const QPointF from = grab->mapToGlobal(QPointF(start));
  const QPointF to = target->mapToGlobal(QPointF(target->width() / 2, 2));
  QTest::mousePress(grab, Qt::LeftButton, {}, start);
  // Moves go to the pressed widget until a list takes the mouse, then to the list.
  const auto receiver = [grab] { return QWidget::mouseGrabber() ? QWidget::mouseGrabber() : grab; };
  for (int step = 1; step <= 8; ++step) {
    const QPointF global = from + (to - from) * step / 8;
    QWidget* w = receiver();
    QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(20));
  }
  QWidget* w = receiver();
  QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFromGlobal(to).toPoint());
}

// Types `text` into the focused widget key by key, Return for each line break, as into an editor.
inline void typeLinesIntoFocus(const QString& text) {
  for (const QChar c : text) {
    if (c == QLatin1Char('\n'))
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    else
      QTest::keyClicks(QApplication::focusWidget(), QString(c));
  }
}

// Types `text` over what the input dialog's field holds, as a user would, and presses Return.
inline void submitInputDialog(brisel::InputDialog* dialog, const QString& text) {
  QWidget* input = dialog->field()->input();
  QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(input, Qt::Key_Backspace);
  if (!text.isEmpty()) QTest::keyClicks(input, text);
  QTest::keyClick(input, Qt::Key_Return);
}

// Moves the highlight of the standing menu down to the entry `label` with the arrow keys and
// picks it with Return; false when there is no such entry.
inline bool pickMenuEntry(brisel::PopupMenu* menu, const QString& label) {
  const auto& entries = menu->state().entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].label != label) continue;
    // Rows without an action are passed over.
    for (std::size_t step = 0; step <= entries.size() && menu->state().highlighted() != int(i); ++step)
      QTest::keyClick(menu, Qt::Key_Down);
    if (menu->state().highlighted() != int(i)) return false;
    QTest::keyClick(menu, Qt::Key_Return);
    return true;
  }
  return false;
}

// Moves the highlight of the menu's top card to `label` with the arrow keys, then Right for a
// submenu (waiting until it has unfolded) or Return; false when there is no such entry.
inline bool pickMenuRow(brisel::PopupMenu* menu, const QString& label) {
  const std::vector<brisel::detail::MenuLevel> levels = menu->state().levels();
  const std::vector<brisel::PopupMenuItem>& rows = *levels.back().entries;
  int index = -1;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].label == label) index = int(i);
  if (index < 0) return false;
  for (int step = 0; step < 20 && menu->state().highlighted() != index; ++step) QTest::keyClick(menu, Qt::Key_Down);
  if (menu->state().highlighted() != index) return false;
  const bool submenu = !rows[std::size_t(index)].children.empty();
  QTest::keyClick(menu, submenu ? Qt::Key_Right : Qt::Key_Return);
  if (!submenu) return true;
  return korvel::testing::processEventsUntil(
      [&] { return menu->state().levels().size() == levels.size() + 1 && !menu->state().folding(); },
      std::chrono::seconds(3));
}

// Opens the region's context menu as a secondary click does and picks the entry `label` with the
// menu's keys; false when the menu or the entry does not come.
inline bool pickFromContextMenu(brisel::ContextMenuRegion* region, const QString& label) {
  const QPoint at = region->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, region->mapToGlobal(at));
  QApplication::sendEvent(region, &event);
  brisel::PopupMenu* menu = nullptr;
  const bool shown = korvel::testing::processEventsUntil(
      [&] {
        menu = region->menu() ? dynamic_cast<brisel::PopupMenu*>(region->menu()->content()) : nullptr;
        return menu && !menu->platter();
      },
      std::chrono::seconds(3));
  if (!shown) return false;
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(30));
  return pickMenuEntry(menu, label);
}

// Opens the anchor's menu with a click and picks the entry `label` with the menu's keys; false
// when the menu or the entry does not come.
inline bool pickFromAnchorMenu(brisel::PopupAnchor* anchor, const QString& label) {
  clickWhereUserWould(anchor->view());
  brisel::PopupMenu* menu = nullptr;
  const bool shown = korvel::testing::processEventsUntil(
      [&] {
        brisel::AnchoredPopup* popup = anchor->popup();
        menu = popup ? dynamic_cast<brisel::PopupMenu*>(popup->content()) : nullptr;
        return menu && !menu->platter();
      },
      std::chrono::seconds(3));
  if (!shown) return false;
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(30));
  return pickMenuEntry(menu, label);
}

// Opens the bar's "More" menu inside `within` with a click and picks the entry `label` with the
// menu's keys; false when the menu or the entry does not come.
inline bool pickFromOverflowMenu(const QWidget* within, const QString& label) {
  auto* anchor = dynamic_cast<brisel::PopupAnchor*>(within->findChild<QWidget*>(QStringLiteral("overflow menu")));
  return anchor && pickFromAnchorMenu(anchor, label);
}

// The alert standing over `root`, once it is at rest; null when none comes.
inline brisel::AlertRoute* standingAlertOver(const QWidget* root) {
  brisel::AlertRoute* found = nullptr;
  korvel::testing::processEventsUntil(
      [&] {
        const auto routes = brisel::childrenOfType<brisel::AlertRoute>(root);
        found = routes.empty() ? nullptr : routes.back();
        return found && found->value() >= 1 && !found->isClosing();
      },
      std::chrono::seconds(3));
  return found;
}

// The first widget of type `T` over `root` once it is visible; null when none comes.
template <class T>
T* shownChildOver(const QWidget* root) {
  T* found = nullptr;
  korvel::testing::processEventsUntil(
      [&] {
        found = brisel::childOfType<T>(root);
        return found && found->isVisible();
      },
      std::chrono::seconds(3));
  return found;
}

// The question of the alert standing over `root`: its text, or none.
inline std::optional<QString> alertQuestionOver(const QWidget* root) {
  brisel::AlertRoute* alert = standingAlertOver(root);
  if (!alert) return std::nullopt;
  auto texts = brisel::childrenOfType<brisel::SelectableText>(alert);
  return texts.empty() ? std::nullopt : std::optional(texts.front()->text());
}

// Clicks the button `label` of the alert standing over `root`.
inline void answerAlertOver(const QWidget* root, const QString& label) {
  brisel::AlertRoute* alert = standingAlertOver(root);
  ASSERT_NE(alert, nullptr);
  for (auto* button : brisel::childrenOfType<brisel::TextButton>(alert))
    if (button->text() == label) {
      clickWhereUserWould(button);
      korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(100));
      return;
    }
  ADD_FAILURE() << "no button " << label.toStdString();
}

class KitRootTest : public ::testing::Test {
 protected:
  // `reducedMotion`: every motion ends on its next frame, so tests wait for states, not for
  // animations. `rootKey`: the root is the application's root navigator, which dialogs
  // without a context of their own reach.
  explicit KitRootTest(bool reducedMotion = true, bool rootKey = true)
      : _reducedMotion(reducedMotion), _rootKey(rootKey) {}

  void SetUp() override {
    _wasReduced = brisel::FrameClock::instance().reducedMotion();
    if (_reducedMotion) brisel::FrameClock::instance().setReducedMotion(true);
    root.setAttribute(Qt::WA_DontShowOnScreen);
    root.resize(1000, 720);
    root.setHome(new QWidget);
    if (_rootKey) root.setNavigatorKey(&brisel::rootNavigatorKey());
    root.show();
    QApplication::setActiveWindow(&root);
    korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(20));
  }
  void TearDown() override { brisel::FrameClock::instance().setReducedMotion(_wasReduced); }

  brisel::AlertRoute* standingAlert() { return standingAlertOver(&root); }
  std::optional<QString> question() { return alertQuestionOver(&root); }
  // Clicks the standing alert's button `label`.
  void answer(const QString& label) { answerAlertOver(&root, label); }

  // A click where the user would click: on the deepest widget under `point` (the centre
  // when none is given).
  static void clickCentre(QWidget* widget, std::optional<QPoint> at = std::nullopt) { clickWhereUserWould(widget, at); }

  brisel::BriselApp root{nullptr, nullptr};

 private:
  bool _reducedMotion;
  bool _rootKey;
  bool _wasReduced = false;
};

// A kit root over a bare page that the test fills.
class KitPageTest : public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    page = new QWidget;
    root.setHome(page);
    settle();
  }
  // A few turns of the event loop: layouts and the first frame.
  static void settle() { korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(20)); }

  QWidget* page = nullptr;
};

}  // namespace korvel::screens
