#include "codeloom/keyboard_shortcuts.h"

#include <stdexcept>

#include "codeloom/controller.h"
#include "codeloom/find_controller.h"
#include "codeloom/undo_redo.h"
#include "platform/async/detach.h"

namespace korvel::codeloom {

namespace {

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;

QKeyCombination chord(Qt::KeyboardModifiers modifiers, Qt::Key key) { return QKeyCombination(modifiers, key); }

std::vector<EditorShortcut> buildShortcuts() {
  using C = EditorCommand;
  return {
      {C::duplicate, true, {chord(kCtrl, Qt::Key_D)}},
      {C::deleteWordLeft, true, {chord(kCtrl, Qt::Key_Backspace)}},
      {C::deleteWordRight, true, {chord(kCtrl, Qt::Key_Delete)}},
      {C::moveWordLeft, false, {chord(kCtrl, Qt::Key_Left)}},
      {C::moveWordRight, false, {chord(kCtrl, Qt::Key_Right)}},
      {C::moveDocumentStart, false, {chord(kCtrl, Qt::Key_Home)}},
      {C::selectToDocumentStart, false, {chord(kCtrl | kShift, Qt::Key_Home)}},
      {C::moveDocumentEnd, false, {chord(kCtrl, Qt::Key_End)}},
      {C::selectToDocumentEnd, false, {chord(kCtrl | kShift, Qt::Key_End)}},
      {C::showFind, false, {chord(kCtrl, Qt::Key_F)}},
      {C::showReplace, false, {chord(kCtrl, Qt::Key_H)}},
      {C::moveLinesUp, true, {chord(kAlt, Qt::Key_Up)}},
      {C::moveLinesDown, true, {chord(kAlt, Qt::Key_Down)}},
      {C::selectWordLeft, false, {chord(kCtrl | kShift, Qt::Key_Left)}},
      {C::selectWordRight, false, {chord(kCtrl | kShift, Qt::Key_Right)}},
      {C::selectRight, false, {chord(kShift, Qt::Key_Right)}},
      {C::selectLeft, false, {chord(kShift, Qt::Key_Left)}},
      {C::selectUp, false, {chord(kShift, Qt::Key_Up)}},
      {C::selectDown, false, {chord(kShift, Qt::Key_Down)}},
      {C::selectToLineStart, false, {chord(kShift, Qt::Key_Home)}},
      {C::selectToLineEnd, false, {chord(kShift, Qt::Key_End)}},
      {C::moveLineStart, false, {chord(Qt::NoModifier, Qt::Key_Home)}},
      {C::moveLineEnd, false, {chord(Qt::NoModifier, Qt::Key_End)}},
      {C::deleteToLineStart, true, {chord(kCtrl | kShift, Qt::Key_Backspace)}},
      {C::copy, false, {chord(kCtrl, Qt::Key_C), chord(kCtrl, Qt::Key_Insert)}},
      {C::cut, true, {chord(kCtrl, Qt::Key_X), chord(kShift, Qt::Key_Delete)}},
      {C::paste, true, {chord(kCtrl, Qt::Key_V), chord(kShift, Qt::Key_Insert)}},
      {C::selectAll, false, {chord(kCtrl, Qt::Key_A)}},
      {C::undo, true, {chord(kCtrl, Qt::Key_Z)}},
      {C::redo, true, {chord(kCtrl | kShift, Qt::Key_Z), chord(kCtrl, Qt::Key_Y)}},
  };
}

}  // namespace

std::span<const EditorShortcut> editorShortcuts() {
  static const std::vector<EditorShortcut> table = buildShortcuts();
  return table;
}

const EditorShortcut* editorShortcutFor(QKeyCombination pressed) {
  const QKeyCombination wanted(pressed.keyboardModifiers() & ~Qt::KeypadModifier, pressed.key());
  for (const EditorShortcut& shortcut : editorShortcuts())
    for (const QKeyCombination& keys : shortcut.keys)
      if (keys == wanted) return &shortcut;
  return nullptr;
}

const EditorShortcut& editorShortcut(EditorCommand command) {
  for (const EditorShortcut& shortcut : editorShortcuts())
    if (shortcut.command == command) return shortcut;
  throw std::logic_error("an editor command without a shortcut");
}

void runEditorCommand(EditorCommand command, CodeLoomController& c, FindController* find, UndoRedoController* undo) {
  using C = EditorCommand;
  switch (command) {
    case C::duplicate: c.duplicate(); break;
    case C::deleteWordLeft: c.deleteWordLeft(); break;
    case C::deleteWordRight: c.deleteWordRight(); break;
    case C::moveWordLeft: c.moveWordLeft(); break;
    case C::moveWordRight: c.moveWordRight(); break;
    case C::moveDocumentStart: c.moveDocumentStart(); break;
    case C::selectToDocumentStart: c.moveDocumentStart(true); break;
    case C::moveDocumentEnd: c.moveDocumentEnd(); break;
    case C::selectToDocumentEnd: c.moveDocumentEnd(true); break;
    case C::showFind:
      if (find) find->show(false);
      break;
    case C::showReplace:
      if (find) find->show(!c.readOnly);
      break;
    case C::moveLinesUp: c.moveLinesUp(); break;
    case C::moveLinesDown: c.moveLinesDown(); break;
    case C::selectWordLeft: c.moveWordLeft(true); break;
    case C::selectWordRight: c.moveWordRight(true); break;
    case C::selectRight: c.moveRight(true); break;
    case C::selectLeft: c.moveLeft(true); break;
    case C::selectUp: c.moveUp(true); break;
    case C::selectDown: c.moveDown(true); break;
    case C::selectToLineStart: c.moveLineStart(true); break;
    case C::selectToLineEnd: c.moveLineEnd(true); break;
    case C::moveLineStart: c.moveLineStart(); break;
    case C::moveLineEnd: c.moveLineEnd(); break;
    case C::deleteToLineStart: c.deleteToLineStart(); break;
    case C::copy: async::detach(c.copy()); break;
    case C::cut: async::detach(c.cut()); break;
    case C::paste: async::detach(c.paste()); break;
    case C::selectAll: c.selectAll(); break;
    case C::undo:
      if (undo && undo->canUndo()) undo->undo();
      break;
    case C::redo:
      if (undo && undo->canRedo()) undo->redo();
      break;
  }
}

bool runEditorShortcut(QKeyCombination pressed, CodeLoomController& controller, FindController* find,
                       UndoRedoController* undo) {
  const EditorShortcut* shortcut = editorShortcutFor(pressed);
  if (!shortcut) return false;
  if (shortcut->edits && controller.readOnly) return true;
  runEditorCommand(shortcut->command, controller, find, undo);
  return true;
}

}  // namespace korvel::codeloom
