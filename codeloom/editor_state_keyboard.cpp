// Keys of the editor view: the shortcut table first, then the controller's own keys, then
// the text of the key as typed input.

#include <QKeyEvent>

#include "codeloom/code_area.h"
#include "codeloom/keyboard_shortcuts.h"

namespace korvel::codeloom {

namespace {

// Text a key press types: printable, and not a chord of Control or Meta.
QString typedText(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return {};
  if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) return QStringLiteral("\n");
  const QString text = event.text();
  if (text.isEmpty()) return {};
  for (const QChar c : text)
    if (c.category() == QChar::Other_Control) return {};
  return text;
}

}  // namespace

bool CodeLoom::_handleKeyEvent(QKeyEvent& event) {
  CodeLoomController& controller = *_options.controller;
  // The input method owns the keys while it composes.
  if (controller.composition()) return false;
  if (runEditorShortcut(event.keyCombination(), controller, _options.findController, _options.undoController)) {
    _restartCaretBlink();
    return true;
  }
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  if (_handleCompletionKey(event.key(), modifiers)) return true;
  const bool control = modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
  if (controller.handleKey(event.key(), modifiers.testFlag(Qt::AltModifier), control,
                           modifiers.testFlag(Qt::ShiftModifier))) {
    _restartCaretBlink();
    return true;
  }
  const QString text = typedText(event);
  if (text.isEmpty() || _options.readOnly) return false;
  controller.insertKeyText(text);
  _restartCaretBlink();
  return true;
}

// Keys of the completion popup, while it shows suggestions.
bool CodeLoom::_handleCompletionKey(int key, Qt::KeyboardModifiers) {
  CodeLoomController& controller = *_options.controller;
  const auto& shown = controller.suggestions.value();
  if (!shown || shown->empty()) return false;
  const int count = static_cast<int>(shown->size());
  const std::optional<int> selected = controller.selectedSuggestion.value();
  switch (key) {
    case Qt::Key_Down: controller.selectedSuggestion.setValue(selected ? (*selected + 1) % count : 0); return true;
    case Qt::Key_Up:
      controller.selectedSuggestion.setValue(selected ? (*selected + count - 1) % count : count - 1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      controller.acceptSuggestion();
      _restartCaretBlink();
      return true;
    case Qt::Key_Escape: controller.suggestions.setValue(std::nullopt); return true;
    default: return false;
  }
}

}  // namespace korvel::codeloom
