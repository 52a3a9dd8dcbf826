#include "brisel_ui/text/text_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include "brisel_ui/text/text_field_support.h"
#include "brisel_ui/text/text_selection_menu.h"

namespace brisel {

std::unique_ptr<TextSelectionMenu> TextField::makeSelectionMenu() {
  return std::make_unique<TextSelectionMenu>(TextSelectionMenu::Host{
      .widget = this,
      .state = [this] { return menuState(); },
      .selection = [this]() -> std::optional<QRectF> {
        const SelectionRange range = selectionRange();
        if (range.start == range.end) return std::nullopt;
        const QRect caret = caretGlobalRect();
        return QRectF(input()->mapToGlobal(QPoint(0, 0)).x(), caret.top(), input()->width(), caret.height());
      },
      .run = [field = QPointer(this)](TextMenuAction action) {
        if (field) field->runMenuAction(action);
      }});
}

AnchoredPopup* TextField::contextMenu() const { return _selectionMenu->popup(); }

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

TextMenuState TextField::menuState() const {
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  const SelectionRange range = selectionRange();
  return {.text = text(),
          .selectionStart = range.start,
          .selectionEnd = range.end,
          .readOnly = _readOnly || !isFieldEnabled(),
          .obscured = _obscure,
          .interactiveSelection = _interactiveSelection,
          .canPaste = clip && clip->hasText() && !clip->text().isEmpty()};
}

std::vector<TextMenuItem> TextField::contextMenuItems() const { return _selectionMenu->items(); }

void TextField::openContextMenu(QPoint globalPos) {
  if (!isFieldEnabled()) return;
  _selectionMenu->show(globalPos);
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
