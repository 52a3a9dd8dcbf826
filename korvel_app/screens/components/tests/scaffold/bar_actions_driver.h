#pragma once

// Reaching a page's bar actions as a user does: its buttons by tooltip, and the entries of its
// "More" menu picked with the menu's keys.

#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <QWidget>
#include <chrono>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {

// The visible bar button `tooltip`: a lone bar button, or one of a group of them (and, with
// the search open, the selection's buttons beside its field); null when none.
inline QWidget* scaffoldBarButton(Scaffold* scaffold, const QString& tooltip) {
  for (auto* button : brisel::childrenOfType<brisel::AppBarActionButton>(scaffold->appBar()))
    if (button->data().tooltip == tooltip && button->isVisible()) return button;
  for (auto* button : brisel::childrenOfType<brisel::StyledButton>(scaffold))
    if ((button->toolTip() == tooltip || button->accessibleName() == tooltip) && button->isVisible()) return button;
  return nullptr;
}

// Runs the bar action `tooltip` with `click`: its button, else its entry of the "More" menu
// (which opens below `root`), picked with the menu's own keys; `settle` runs after each step.
template <class Click, class Settle>
void runScaffoldBarAction(Scaffold* scaffold, QWidget* root, const QString& tooltip, Click click, Settle settle) {
  if (QWidget* button = scaffoldBarButton(scaffold, tooltip)) return click(button);
  QWidget* more = scaffoldBarButton(scaffold, QStringLiteral("More"));
  ASSERT_NE(more, nullptr) << "no bar action " << tooltip.toStdString();
  click(more);
  brisel::PopupMenu* menu = nullptr;
  korvel::testing::processEventsUntil(
      [&] { return (menu = brisel::childOfType<brisel::PopupMenu>(root)) && menu->isVisible(); },
      std::chrono::seconds(3));
  ASSERT_NE(menu, nullptr) << "no bar menu for " << tooltip.toStdString();
  settle();
  const auto& entries = menu->state().entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].label != tooltip) continue;
    QTest::keyClick(menu, Qt::Key_Home);
    for (std::size_t step = 0; step < i; ++step) QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    settle();
    return;
  }
  ADD_FAILURE() << "no bar action " << tooltip.toStdString();
}

}  // namespace korvel::screens
