#pragma once

// The key caps that draw a combination, and the recorder dialog: it captures a combination from
// the keyboard (each physical key as its USB HID usage), refuses one without a real modifier,
// names the action that already uses it, and saves or removes the binding once it has closed.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/core/held_keys.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "korvel_app/common/keyboard.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/app.h"
#include "platform/base/subscription.h"

namespace brisel {
class ScopeWatcher;
class StyledButton;
class TextButton;
class WidgetTickerProvider;
class AnimationController;
}  // namespace brisel
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container
namespace korvel::screens {
class EmojiText;
}

namespace korvel::screens {

// The modifiers held now, in declaration order: those with one of their keys down, less those
// that `except` is a key of.
Set<models::KeyboardModifier> pressedModifiers(std::optional<std::int64_t> except = std::nullopt);

namespace detail {

// One key: its label centred on a rounded box, large (at least 44 square) in the recorder or
// small (at least 26 square) in the rows. An error cap is red; a placeholder has no fill.
class KeyCap final : public QWidget {
 public:
  KeyCap(QString label, bool large, bool error, bool placeholder = false, QWidget* parent = nullptr);
  const QString& label() const { return _label; }
  bool isError() const { return _error; }
  bool isPlaceholder() const { return _placeholder; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _label;
  bool _large;
  bool _error;
  bool _placeholder;
  brisel::ScopeWatcher* _watcher;
};

// Caps in a centred wrap, 8 apart when large and 4 when small.
class KeyCaps final : public QWidget {
 public:
  KeyCaps(const std::vector<std::string>& labels, bool large, bool error, QWidget* parent = nullptr);
  // One more cap at the end; the wrap takes it.
  void addCap(KeyCap* cap);
  const std::vector<KeyCap*>& caps() const { return _caps; }
  // The labels, in order.
  std::vector<QString> labels() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The caps' places at `width`, centred line by line; the total height.
  int place(int width, bool apply) const;
  double _spacing;
  std::vector<KeyCap*> _caps;
};

}  // namespace detail

// The recorder's combination and how key events change it.
class HotKeyRecorderState {
 public:
  enum class Outcome { unchanged, changed, close };

  const Set<models::KeyboardModifier>& modifiers() const { return _modifiers; }
  std::optional<std::int64_t> key() const { return _key; }

  // A modifier key starts a new combination (its release too, until a main key came); another
  // key completes it with the modifiers held besides it. Escape with none held closes.
  Outcome handleKeyEvent(brisel::KeyEventKind kind, std::int64_t physicalKey);

 private:
  Set<models::KeyboardModifier> _modifiers;
  std::optional<std::int64_t> _key;
};

class HotKeyRecorder final : public brisel::AlertDialog {
 public:
  // `hotKeyAction` is the binding as stored (unbound when the action has none); the recorder
  // starts empty all the same.
  HotKeyRecorder(container::ProviderContainer& container, models::HotKeyAction hotKeyAction,
                 common::ShortcutLabels labels, QWidget* parent = nullptr);
  ~HotKeyRecorder() override;

  const HotKeyRecorderState& state() const { return _state; }
  // The binding Save would store.
  models::HotKeyAction edited() const;
  bool isValid() const;

  QWidget* keyBox() const;
  // The caps in the box: the combination's, or the held modifiers' with the placeholder; null
  // while the hint shows.
  detail::KeyCaps* caps() const { return _caps; }
  // The note under the box; empty when there is none.
  QString noteText() const;
  // The note row's height in the card now, as it grows or shrinks.
  int noteHeight() const;
  brisel::StyledButton* saveButton() const { return _save; }
  // Null when the stored binding has no key.
  brisel::StyledButton* removeButton() const { return _remove; }
  brisel::StyledButton* cancelButton() const { return _cancel; }

 private:
  class KeyBox;
  class NoteRow;
  void _handleKeyEvent(const brisel::KeyEventInfo& event);
  void _handleSave();
  void _handleRemove();
  void close(std::optional<int> answer);
  void refresh();
  void relayoutCard();

  container::ProviderContainer& _container;
  models::HotKeyAction _hotKeyAction;
  common::ShortcutLabels _labels;
  std::shared_ptr<providers::HotKeyRecording> _recording;
  HotKeyRecorderState _state;
  Subscription _keys;
  KeyBox* _box;
  NoteRow* _note;
  detail::KeyCaps* _caps = nullptr;
  brisel::StyledButton* _cancel;
  brisel::StyledButton* _remove = nullptr;
  brisel::StyledButton* _save;
  container::WidgetWatcher* _watcher;
  brisel::ScopeWatcher* _scopes;
};

// Opens the recorder for `binding` (the action's stored one) through the common dialogs, over
// `context` (the default context when null).
void showHotKeyRecorder(container::ProviderContainer& container, const models::HotKeyAction& binding,
                        const common::ShortcutLabels& labels, QWidget* context = nullptr);

}  // namespace korvel::screens
