#include "codeloom/keyboard_shortcuts.h"

#include <gtest/gtest.h>

#include <set>

#include "codeloom/find_controller.h"
#include "codeloom/tests/editor_fixture.h"

namespace codeloom_shortcuts_test {

using namespace korvel::codeloom;
using namespace korvel::codeloom::testing;
using C = EditorCommand;

TEST(EditorShortcuts, TheTable) {
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
  const Qt::KeyboardModifiers alt = Qt::AltModifier;
  struct Case {
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
    std::optional<C> command;
  };
  const std::vector<Case> cases = {
      {ctrl, Qt::Key_D, C::duplicate},
      {ctrl, Qt::Key_Backspace, C::deleteWordLeft},
      {ctrl, Qt::Key_Delete, C::deleteWordRight},
      {ctrl, Qt::Key_Left, C::moveWordLeft},
      {ctrl, Qt::Key_Right, C::moveWordRight},
      {ctrl | shift, Qt::Key_Left, C::selectWordLeft},
      {ctrl | shift, Qt::Key_Right, C::selectWordRight},
      {ctrl, Qt::Key_Home, C::moveDocumentStart},
      {ctrl | shift, Qt::Key_Home, C::selectToDocumentStart},
      {ctrl, Qt::Key_End, C::moveDocumentEnd},
      {ctrl | shift, Qt::Key_End, C::selectToDocumentEnd},
      {ctrl, Qt::Key_F, C::showFind},
      {ctrl, Qt::Key_H, C::showReplace},
      {alt, Qt::Key_Up, C::moveLinesUp},
      {alt, Qt::Key_Down, C::moveLinesDown},
      {shift, Qt::Key_Left, C::selectLeft},
      {shift, Qt::Key_Right, C::selectRight},
      {shift, Qt::Key_Up, C::selectUp},
      {shift, Qt::Key_Down, C::selectDown},
      {shift, Qt::Key_Home, C::selectToLineStart},
      {shift, Qt::Key_End, C::selectToLineEnd},
      {Qt::NoModifier, Qt::Key_Home, C::moveLineStart},
      {Qt::NoModifier, Qt::Key_End, C::moveLineEnd},
      {ctrl | shift, Qt::Key_Backspace, C::deleteToLineStart},
      {ctrl, Qt::Key_C, C::copy},
      {ctrl, Qt::Key_Insert, C::copy},
      {ctrl, Qt::Key_X, C::cut},
      {shift, Qt::Key_Delete, C::cut},
      {ctrl, Qt::Key_V, C::paste},
      {shift, Qt::Key_Insert, C::paste},
      {ctrl, Qt::Key_A, C::selectAll},
      {ctrl, Qt::Key_Z, C::undo},
      {ctrl | shift, Qt::Key_Z, C::redo},
      {ctrl, Qt::Key_Y, C::redo},
      {ctrl | Qt::KeypadModifier, Qt::Key_Home, C::moveDocumentStart},
      // Left to the controller or not the editor's.
      {Qt::NoModifier, Qt::Key_Left, std::nullopt},
      {Qt::NoModifier, Qt::Key_Backspace, std::nullopt},
      {Qt::NoModifier, Qt::Key_Tab, std::nullopt},
      {Qt::NoModifier, Qt::Key_Escape, std::nullopt},
      {alt, Qt::Key_Left, std::nullopt},
      {Qt::MetaModifier, Qt::Key_Z, std::nullopt},
      {ctrl | alt, Qt::Key_Z, std::nullopt},
  };
  for (const Case& c : cases) {
    const EditorShortcut* found = editorShortcutFor(QKeyCombination(c.modifiers, c.key));
    const auto name = QKeyCombination(c.modifiers, c.key).toCombined();
    if (!c.command) {
      EXPECT_EQ(found, nullptr) << name;
      continue;
    }
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->command, *c.command) << name;
  }
}

TEST(EditorShortcuts, EveryCommandHasOneEntryAndNoChordTwo) {
  for (int c = 0; c <= static_cast<int>(C::redo); ++c)
    EXPECT_EQ(static_cast<int>(editorShortcut(static_cast<C>(c)).command), c);
  std::set<int> seen;
  for (const EditorShortcut& s : editorShortcuts())
    for (const QKeyCombination& k : s.keys) EXPECT_TRUE(seen.insert(k.toCombined()).second) << k.toCombined();
}

class ShortcutRunTest : public EditorFixture {};

TEST_F(ShortcutRunTest, ReadOnlyTakesEditsWithoutRunningThem) {
  FindController find(controller, clock);
  open("one two");
  controller.setSelection(TextSelection::collapsed(7));
  controller.readOnly = true;
  EXPECT_TRUE(runEditorShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_Backspace), controller, &find, &undo));
  EXPECT_EQ(controller.text(), "one two");
  EXPECT_TRUE(runEditorShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_Left), controller, &find, &undo));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(4));
  EXPECT_TRUE(runEditorShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_H), controller, &find, &undo));
  EXPECT_TRUE(find.active());
  EXPECT_FALSE(find.replaceMode()) << "no replace in a read-only editor";

  controller.readOnly = false;
  EXPECT_TRUE(runEditorShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_Z), controller, &find, &undo))
      << "taken even with nothing to undo";
  EXPECT_TRUE(runEditorShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_Delete), controller, &find, &undo));
  EXPECT_EQ(controller.text(), "one ");
  EXPECT_TRUE(runEditorShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_Z), controller, &find, &undo));
  EXPECT_EQ(controller.text(), "one two");
  EXPECT_TRUE(runEditorShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_Y), controller, &find, &undo));
  EXPECT_EQ(controller.text(), "one ");
}

}  // namespace codeloom_shortcuts_test
