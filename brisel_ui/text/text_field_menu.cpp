#include "brisel_ui/text/text_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <algorithm>

#include "brisel_ui/core/localizations.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/text/text_field_support.h"

namespace brisel {

bool canSelectAll(const TextMenuState& s) {
  return s.interactiveSelection && !(s.readOnly && s.obscured) && !s.text.isEmpty() &&
         !(std::min(s.selectionStart, s.selectionEnd) == 0 && std::max(s.selectionStart, s.selectionEnd) == s.text.size());
}

const GlyphPtr& textMenuGlyph(TextMenuAction action) {
  using P = GlyphPolyline;
  static const GlyphPtr cut = makeGlyph({GlyphShape(GlyphRole::body, false, GlyphCircle{7, 17.5, 3}),
                                         GlyphShape(GlyphRole::body, false, GlyphCircle{17, 17.5, 3}),
                                         GlyphShape(GlyphRole::line, false, P{{{9.64, 13.73}, {16.8, 3.5}}}),
                                         GlyphShape(GlyphRole::line, false, P{{{14.36, 13.73}, {7.2, 3.5}}})});
  static const GlyphPtr copy = makeGlyph({GlyphShape(GlyphRole::line, false, P{{{4, 16.5}, {4, 3, 2.5}, {16, 3}}}),
                                          GlyphShape(GlyphRole::body, false, GlyphBox{8.5, 7.5, 20.5, 21, 2.5})});
  static const GlyphPtr paste = makeGlyph(
      {GlyphShape(GlyphRole::body, false,
                  P{{{4.5, 5.2, 2.5}, {8.5, 5.2}, {8.5, 2.9, 1}, {15.5, 2.9, 1}, {15.5, 5.2}, {19.5, 5.2, 2.5},
                     {19.5, 21, 2.5}, {4.5, 21, 2.5}},
                    true}),
       GlyphShape(GlyphRole::detail, false, P{{{8.5, 5.2}, {8.5, 7.3, 1}, {15.5, 7.3, 1}, {15.5, 5.2}}})});
  static const GlyphPtr selectAll = [] {
    std::vector<GlyphShape> shapes;
    for (const P& line : std::vector<P>{
             P{{{3.5, 7}, {3.5, 3.5, 2.5}, {7, 3.5}}}, P{{{20.5, 7}, {20.5, 3.5, 2.5}, {17, 3.5}}},
             P{{{20.5, 17}, {20.5, 20.5, 2.5}, {17, 20.5}}}, P{{{3.5, 17}, {3.5, 20.5, 2.5}, {7, 20.5}}},
             P{{{10.6, 3.5}, {13.4, 3.5}}}, P{{{20.5, 10.6}, {20.5, 13.4}}}, P{{{13.4, 20.5}, {10.6, 20.5}}},
             P{{{3.5, 13.4}, {3.5, 10.6}}}, P{{{8, 12.3}, {10.8, 15.1, 0.4}, {16, 9.2}}}})
      shapes.emplace_back(GlyphRole::line, false, line);
    return makeGlyph(std::move(shapes));
  }();
  switch (action) {
    case TextMenuAction::cut: return cut;
    case TextMenuAction::copy: return copy;
    case TextMenuAction::paste: return paste;
    case TextMenuAction::selectAll: break;
  }
  return selectAll;
}

std::vector<TextMenuItem> textMenuItems(const TextMenuState& s, const UiLocalizations& texts) {
  std::vector<TextMenuItem> items;
  const auto add = [&](TextMenuAction action, QString label) {
    items.push_back({action, std::move(label), textMenuGlyph(action)});
  };
  const bool selected = s.selectionStart != s.selectionEnd;
  if (!s.readOnly && !s.obscured && selected) add(TextMenuAction::cut, texts.cut());
  if (!s.obscured && selected) add(TextMenuAction::copy, texts.copy());
  if (!s.readOnly && s.canPaste) add(TextMenuAction::paste, texts.paste());
  if (canSelectAll(s)) add(TextMenuAction::selectAll, texts.selectAll());
  return items;
}

AnchoredPopup* TextField::contextMenu() const { return _menu.data(); }

TextField::SelectionRange TextField::selectionRange() const {
  if (_lines) {
    const QTextCursor c = _lines->textCursor();
    return {c.selectionStart(), c.selectionEnd(), c.position()};
  }
  if (!_editor->hasSelectedText()) return {_editor->cursorPosition(), _editor->cursorPosition(), _editor->cursorPosition()};
  return {_editor->selectionStart(), _editor->selectionEnd(), _editor->cursorPosition()};
}

QRect TextField::caretGlobalRect() const {
  const QRect caret = _lines ? _lines->caretRect() : _editor->caretRect();
  return QRect(input()->mapToGlobal(caret.topLeft()), caret.size());
}

std::vector<TextMenuItem> TextField::contextMenuItems() const {
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  const SelectionRange range = selectionRange();
  const TextMenuState state{.text = text(),
                            .selectionStart = range.start,
                            .selectionEnd = range.end,
                            .readOnly = _readOnly || !isFieldEnabled(),
                            .obscured = _obscure,
                            .interactiveSelection = _interactiveSelection,
                            .canPaste = clip && clip->hasText() && !clip->text().isEmpty()};
  return textMenuItems(state, kitTextsNear(this));
}

void TextField::openContextMenu(QPoint globalPos) {
  if ((_menu && !_menu->isClosing()) || !isFieldEnabled()) return;
  const std::vector<TextMenuItem> items = contextMenuItems();
  if (items.empty()) return;
  std::vector<PopupMenuItem> entries;
  for (const TextMenuItem& item : items) {
    entries.push_back({.label = item.label, .icon = item.glyph.get(), .onTap = [field = QPointer(this), kind = item.action] {
                         if (field) field->runMenuAction(kind);
                       }});
  }
  // The menu keeps clear of the selection, as a touch menu would.
  std::optional<QRectF> avoid;
  const SelectionRange range = selectionRange();
  if (range.start != range.end) {
    const QRect caret = caretGlobalRect();
    avoid = QRectF(input()->mapToGlobal(QPoint(0, 0)).x(), caret.top(), input()->width(), caret.height());
  }
  // The menu leaves the keyboard with the field: its selection stays, and the actions apply to
  // the selection as it stands when picked.
  _menuAt = globalPos;
  _menuText = text();
  _menuActions.clear();
  for (const TextMenuItem& item : items) _menuActions.push_back(item.action);
  _menu = showContextMenu(this, globalPos, std::move(entries), avoid, false);
}

void TextField::selectionMoved() {
  if (!_menu || _menu->isClosing()) return;
  // An edit closes the menu by itself.
  if (text() != _menuText) return;
  std::vector<TextMenuAction> actions;
  for (const TextMenuItem& item : contextMenuItems()) actions.push_back(item.action);
  if (actions == _menuActions) return;
  _menu->dismiss();
  openContextMenu(_menuAt);
}

void TextField::runMenuAction(TextMenuAction action) {
  if (_lines) {
    switch (action) {
      case TextMenuAction::cut: _lines->cut(); break;
      case TextMenuAction::copy: _lines->copy(); break;
      case TextMenuAction::paste: _lines->paste(); break;
      case TextMenuAction::selectAll: _lines->selectAll(); break;
    }
    return;
  }
  switch (action) {
    case TextMenuAction::cut: _editor->cut(); break;
    case TextMenuAction::copy: _editor->copy(); break;
    case TextMenuAction::paste: _editor->paste(); break;
    case TextMenuAction::selectAll: _editor->selectAll(); break;
  }
}

}  // namespace brisel
