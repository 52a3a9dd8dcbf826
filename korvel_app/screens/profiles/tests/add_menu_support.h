#pragma once

// Opening the add profile menu as the user does, and picking one of its entries.

#include <QPointer>
#include <QTest>
#include <chrono>

#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "korvel_app/screens/profiles/add_profile_menu.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {

// Clicks the menu's trigger; the popup menu once it has grown out of its anchor, or null.
inline brisel::PopupMenu* openAddProfileMenu(AddProfileMenu* menu) {
  if (!menu) return nullptr;
  QWidget* trigger = menu->anchor()->view();
  QTest::mousePress(trigger, Qt::LeftButton, {}, trigger->rect().center());
  QTest::mouseRelease(trigger, Qt::LeftButton, {}, trigger->rect().center());
  QPointer<brisel::AnchoredPopup> popup = menu->anchor()->popup();
  if (!popup) return nullptr;
  brisel::PopupMenu* popupMenu = nullptr;
  korvel::testing::processEventsUntil(
      [&] {
        popupMenu = nullptr;
        if (popup)
          for (QWidget* widget : popup->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<brisel::PopupMenu*>(widget)) popupMenu = found;
        // Grown out of its anchor: the menu takes keys.
        return popupMenu != nullptr && !popupMenu->platter();
      },
      std::chrono::seconds(3));
  return popupMenu;
}

// Opens the menu and picks its entry `index` with the keyboard; false when no menu opened.
inline bool pickAddProfileEntry(AddProfileMenu* menu, int index) {
  brisel::PopupMenu* popupMenu = openAddProfileMenu(menu);
  if (!popupMenu) return false;
  for (int i = 0; i <= index; ++i) QTest::keyClick(popupMenu, Qt::Key_Down);
  QTest::keyClick(popupMenu, Qt::Key_Return);
  return true;
}

}  // namespace korvel::screens
