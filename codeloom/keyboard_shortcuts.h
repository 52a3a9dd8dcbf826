#pragma once

#include <optional>
#include <span>
#include <vector>

#include <QKeyCombination>

namespace korvel::codeloom {

class CodeLoomController;
class FindController;
class UndoRedoController;

enum class EditorCommand {
  duplicate,
  deleteWordLeft,
  deleteWordRight,
  moveWordLeft,
  moveWordRight,
  moveDocumentStart,
  selectToDocumentStart,
  moveDocumentEnd,
  selectToDocumentEnd,
  showFind,
  showReplace,
  moveLinesUp,
  moveLinesDown,
  selectWordLeft,
  selectWordRight,
  selectRight,
  selectLeft,
  selectUp,
  selectDown,
  selectToLineStart,
  selectToLineEnd,
  moveLineStart,
  moveLineEnd,
  deleteToLineStart,
  copy,
  cut,
  paste,
  selectAll,
  undo,
  redo,
};

// One entry of the editor's shortcut table: its keys (any of them triggers it) and whether it
// changes the document (then a read-only editor takes the key and does nothing).
struct EditorShortcut {
  EditorCommand command;
  bool edits;
  std::vector<QKeyCombination> keys;
};

// The editor's shortcuts in search order, with the desktop's own conventions: Control where
// the Mac takes Command, Control+arrows move by word, Control+Home and Control+End go to
// the ends of the document, Control+H opens replace, Control+Y redoes too, and the Insert and
// Delete chords of the clipboard work beside Control+C, X and V.
std::span<const EditorShortcut> editorShortcuts();

// The entry whose keys hold `chord` (modifiers must match exactly; the keypad flag is
// ignored), or none.
const EditorShortcut* editorShortcutFor(QKeyCombination chord);

// The entry of a command, for menus that show its keys.
const EditorShortcut& editorShortcut(EditorCommand command);

// Runs a key through the table: true when the table takes it. A command that edits is taken
// without effect while the editor is read-only; undo and redo only run when there is a step.
bool runEditorShortcut(QKeyCombination chord, CodeLoomController& controller, FindController* find,
                       UndoRedoController* undo);

void runEditorCommand(EditorCommand command, CodeLoomController& controller, FindController* find,
                      UndoRedoController* undo);

}  // namespace korvel::codeloom
