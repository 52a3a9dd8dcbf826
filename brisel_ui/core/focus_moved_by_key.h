#pragma once

#include <array>
#include <memory>

#include <Qt>

#include "brisel_ui/motion/change_notifier.h"

class QKeyEvent;
class QWidget;

namespace brisel {

// Marks a widget of the kit's own that takes typed text, so that arrow keys in it move the
// caret, not the focus. Qt's own editors are known without it.
void markAsTextInput(QWidget* widget);
// Whether typed text goes to `widget`: an editable line, text or spin-box field, or a marked
// widget. Item views take input-method events too, but their arrow keys move a selection.
bool takesTypedText(const QWidget* widget);

// The keys that act as select keys on keyboards and remote controls: select, enter and
// numpad enter.
const std::array<Qt::Key, 3>& remoteSelectKeys();
// Space and the select keys: the keys that activate a focused control.
bool isActivateKey(int key);

// Whether focus last moved by keyboard: focus rings show only while it is set. Tab, the
// select keys and (outside text being edited) the arrow keys raise it; any pointer press
// lowers it. It watches input only while held: the first acquire installs its handlers, the
// last release removes them and lowers the flag without telling anyone. Listeners hear of
// every change of the flag. One instance for the process, on the interface thread.
class FocusMovedByKey final : public ChangeNotifier {
 public:
  static FocusMovedByKey& instance();

  bool active() const { return _active; }
  int holders() const { return _holders; }
  bool isListeningToInput() const { return bool(_tap); }

  void acquire();
  void release();

 private:
  class InputTap;
  friend class InputTap;

  FocusMovedByKey();
  ~FocusMovedByKey() override;

  // Never consumes the key.
  bool handleKey(const QKeyEvent& event);
  void handlePointerDown();
  void setActive(bool active);

  int _holders = 0;
  bool _active = false;
  std::unique_ptr<InputTap> _tap;
};

}  // namespace brisel
