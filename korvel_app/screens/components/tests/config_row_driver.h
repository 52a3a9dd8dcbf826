#pragma once

// Driving the value-bound settings rows as a user does: reading what a row shows, clicking its
// title, and typing into the input dialog it opens over `root`.

#include <QTest>
#include <QWidget>
#include <chrono>
#include <string>
#include <vector>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/screens/components/config_item.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {

// The first visible widget of type W below `root`.
template <class W>
W* shownBelow(const QWidget* root) {
  for (QWidget* w : root->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<W*>(w); found && w->isVisible()) return found;
  return nullptr;
}

// The row's visible texts in widget order: the title, then the subtitle.
inline std::vector<std::string> configRowTexts(detail::ConfigRowHost* item) {
  std::vector<std::string> texts;
  for (EmojiText* text : brisel::childrenOfType<EmojiText>(item->row()))
    if (text->isVisible()) texts.push_back(text->text().toStdString());
  return texts;
}

// A click on the row's title, clear of any leading view.
inline void clickConfigRowTitle(detail::ConfigRowHost* item) {
  ListItem* row = item->row();
  ASSERT_NE(row, nullptr);
  const std::vector<EmojiText*> texts = brisel::childrenOfType<EmojiText>(row);
  clickWhereUserWould(row, texts.empty() ? QPoint(40, row->height() / 2)
                                         : texts.front()->mapTo(row, texts.front()->rect().center()));
}

// Clicks the row and waits for its input dialog to stand; null when none comes.
inline brisel::InputDialog* openConfigRowDialog(const QWidget* root, detail::ConfigRowHost* item) {
  clickConfigRowTitle(item);
  brisel::InputDialog* dialog = nullptr;
  korvel::testing::processEventsUntil(
      [&] { return (dialog = shownBelow<brisel::InputDialog>(root)) && !dialog->isClosed() && dialog->route(); },
      std::chrono::seconds(5));
  return dialog;
}

inline bool inputDialogClosed(const QWidget* root, brisel::InputDialog* dialog) {
  return korvel::testing::processEventsUntil([&] { return !shownBelow<brisel::InputDialog>(root); },
                                             std::chrono::seconds(5)) ||
         dialog->isClosed();
}

}  // namespace korvel::screens
