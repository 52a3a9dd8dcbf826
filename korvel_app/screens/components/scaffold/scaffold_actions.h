#pragma once

// The page bar's actions: which icon actions stay in the bar and which move into the "More"
// menu, the sort toggle, the selection buttons, the overflow and title menu buttons, and the
// glyphs the bar draws.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "brisel_ui/controls/icon_button_data.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/overlays/popup_menu_model.h"

namespace brisel {
class StyledButton;
}

namespace korvel::screens {

struct BarActionsSplit {
  std::vector<brisel::PopupMenuItem> overflow;
  std::vector<brisel::IconButtonData> visible;
};

// At most three slots: `leadSlot` says whether a leading extra button (the search trigger, or
// the close button beside the open search) takes one; `extraSlots` are taken by other views.
// Once anything overflows, one slot goes to the "More" button.
BarActionsSplit splitBarActions(bool leadSlot, const std::vector<brisel::IconButtonData>& items, int extraSlots,
                                const std::optional<brisel::IconButtonData>& primary = std::nullopt,
                                const std::optional<brisel::IconButtonData>& confirmation = std::nullopt,
                                const std::vector<brisel::PopupMenuItem>& menuItems = {});

// An icon action as an entry of the overflow menu: no action while it loads.
brisel::PopupMenuItem overflowEntryOf(const brisel::IconButtonData& action);

// The sort toggle, with the kit's "Sort" tooltip read where `context` sits.
brisel::IconButtonData sortButtonData(const QWidget* context, std::function<void()> onPressed, bool selected);

namespace scaffold_glyphs {
// A magnifier: a circle of radius 6.9 at (10.3, 10.3) with its handle to (20.6, 20.6).
const brisel::GlyphPtr& search();
// Three lines of decreasing length: sort.
const brisel::GlyphPtr& sort();
// Three dots one above the other: more.
const brisel::GlyphPtr& more();
const brisel::GlyphPtr& chevronDown();
const brisel::GlyphPtr& chevronUp();
const brisel::GlyphPtr& cross();
// Back: a chevron on the Apple platforms, an arrow elsewhere.
const brisel::GlyphPtr& back();
}  // namespace scaffold_glyphs

// An icon action in the bar: the kit's action button, pressable only while it has an action
// and is not loading.
QWidget* barIconButton(const brisel::IconButtonData& data);

// The same as one of a tonal group's buttons (no spinner: a loading action only loses its press).
brisel::StyledButton* groupedBarButton(const brisel::IconButtonData& data);

// The "More" button of the bar, opening its entries over the anchor's end; its tooltip in the
// kit's texts where `context` sits.
QWidget* overflowMenuButton(const QWidget* context, std::vector<brisel::PopupMenuItem> entries);

// The title as a menu button: the text and a chevron down, opening `items` over its start.
QWidget* titleMenuButton(const QString& title, bool compactTitle, std::vector<brisel::PopupMenuItem> items);

// The title as a view of its own: one line in the compact or the page title style.
QWidget* titleTextView(const QString& title, bool compactTitle);

// The selection buttons: the slots they take (the first two share one) and their views.
int selectionSlotCount(const std::vector<brisel::IconButtonData>& actions);
std::vector<QWidget*> selectionButtonViews(const std::vector<brisel::IconButtonData>& actions);

}  // namespace korvel::screens
