#include "brisel_ui/text/text_selection_menu.h"

#include <algorithm>

#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/text/text_field.h"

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

TextSelectionMenu::TextSelectionMenu(Host host) : _host(std::move(host)) {}

std::vector<TextMenuItem> TextSelectionMenu::items() const {
  return textMenuItems(_host.state(), kitTextsNear(_host.widget));
}

AnchoredPopup* TextSelectionMenu::popup() const { return _popup.data(); }

bool TextSelectionMenu::isOpen() const { return _popup && !_popup->isClosing(); }

void TextSelectionMenu::show(QPoint globalPos) {
  if (isOpen()) return;
  const TextMenuState state = _host.state();
  const std::vector<TextMenuItem> items = textMenuItems(state, kitTextsNear(_host.widget));
  if (items.empty()) return;
  std::vector<PopupMenuItem> entries;
  for (const TextMenuItem& item : items) {
    entries.push_back({.label = item.label, .icon = item.glyph.get(), .onTap = [run = _host.run, kind = item.action] {
                         run(kind);
                       }});
  }
  _at = globalPos;
  _text = state.text;
  _actions.clear();
  for (const TextMenuItem& item : items) _actions.push_back(item.action);
  // The menu keeps clear of the selection, as a touch menu would, and leaves the keyboard with
  // the text: its selection stays, and the actions apply to the selection as it stands when
  // picked.
  _popup = showContextMenu(_host.widget, globalPos, std::move(entries), _host.selection(), false);
}

void TextSelectionMenu::selectionChanged() {
  if (!isOpen()) return;
  // An edit closes the menu by itself.
  if (_host.state().text != _text) return;
  std::vector<TextMenuAction> actions;
  for (const TextMenuItem& item : items()) actions.push_back(item.action);
  if (actions == _actions) return;
  _popup->dismiss();
  show(_at);
}

void TextSelectionMenu::textEdited() {
  if (isOpen()) _popup->dismiss();
}

}  // namespace brisel
