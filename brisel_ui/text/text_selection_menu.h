#pragma once

// The context menu of selected text everywhere in the kit, for editable and read-only text
// alike: cut, copy, paste and select all as the text allows, each with its glyph, in the kit's
// popup menu at the selection.

#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "brisel_ui/icons/glyph.h"
#include "platform/records/enums.h"

class QWidget;

namespace brisel {

class AnchoredPopup;
class UiLocalizations;

KORVEL_ENUM(TextMenuAction, cut, copy, paste, selectAll)

struct TextMenuItem {
  TextMenuAction action;
  QString label;
  GlyphPtr glyph;
};

// What the menu of a text is built from.
struct TextMenuState {
  QString text;
  int selectionStart = 0;
  int selectionEnd = 0;
  bool readOnly = false;
  bool obscured = false;
  bool interactiveSelection = true;
  bool canPaste = false;
};
// Select all is offered unless the text is both read-only and obscured, empty, or already
// wholly selected.
bool canSelectAll(const TextMenuState& state);
// Cut, copy, paste and select all as the state allows, in that order, labelled from `texts`,
// each with its glyph.
std::vector<TextMenuItem> textMenuItems(const TextMenuState& state, const UiLocalizations& texts);
// The glyph of a text menu action (never mirrored).
const GlyphPtr& textMenuGlyph(TextMenuAction action);

// The menu of one host text. The host tells what its text and selection are, where the
// selection stands, and runs the actions picked; the menu keeps in step with the selection
// while it is open.
class TextSelectionMenu {
 public:
  struct Host {
    QWidget* widget;
    std::function<TextMenuState()> state;
    // The selection in global coordinates, which the menu keeps clear of; none when collapsed.
    std::function<std::optional<QRectF>()> selection;
    std::function<void(TextMenuAction)> run;
  };

  explicit TextSelectionMenu(Host host);

  // What the menu offers for the host's text as it stands.
  std::vector<TextMenuItem> items() const;
  // Opens below `globalPos`, keeping clear of the selection; nothing when a menu is open
  // already or nothing is offered.
  void show(QPoint globalPos);
  // The host's selection moved: a menu whose items change with it opens again at the same
  // place with the new ones; one whose items stay is left as it is.
  void selectionChanged();
  // The host's text changed: the menu was built for the text before.
  void textEdited();
  // The open menu, if any.
  AnchoredPopup* popup() const;
  bool isOpen() const;

 private:
  Host _host;
  QPointer<AnchoredPopup> _popup;
  // Where the menu opened, what it offers and for which text.
  QPoint _at;
  std::vector<TextMenuAction> _actions;
  QString _text;
};

}  // namespace brisel
