#include "brisel_ui/core/focus_moved_by_key.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>

namespace brisel {

namespace {

constexpr std::array<Qt::Key, 4> kArrowKeys{Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right};

constexpr const char* kTextInputProperty = "brisel.takesTypedText";

// The focused widget, or one around it, takes typed text.
bool isEditingText() {
  for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (takesTypedText(w)) return true;
  return false;
}

bool isPointerDown(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      return true;
    default:
      return false;
  }
}

}  // namespace

void markAsTextInput(QWidget* widget) { widget->setProperty(kTextInputProperty, true); }

bool takesTypedText(const QWidget* widget) {
  if (widget->property(kTextInputProperty).toBool()) return true;
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
  return false;
}

const std::array<Qt::Key, 3>& remoteSelectKeys() {
  static const std::array<Qt::Key, 3> keys{Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter};
  return keys;
}

bool isActivateKey(int key) {
  return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

// Sees every event of the application before its receiver does, and lets it pass.
class FocusMovedByKey::InputTap final : public QObject {
 public:
  explicit InputTap(FocusMovedByKey& owner) : _owner(&owner) { QCoreApplication::instance()->installEventFilter(this); }
  ~InputTap() override {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) _owner->handleKey(static_cast<const QKeyEvent&>(*event));
    else if (isPointerDown(event->type())) _owner->handlePointerDown();
    return QObject::eventFilter(watched, event);
  }

 private:
  FocusMovedByKey* _owner;
};

FocusMovedByKey::FocusMovedByKey() = default;
FocusMovedByKey::~FocusMovedByKey() = default;

FocusMovedByKey& FocusMovedByKey::instance() {
  // Lives as long as the process; its tap goes with the last release.
  static FocusMovedByKey* notifier = new FocusMovedByKey;
  return *notifier;
}

void FocusMovedByKey::acquire() {
  if (_holders++ == 0 && QCoreApplication::instance()) _tap = std::make_unique<InputTap>(*this);
}

void FocusMovedByKey::release() {
  if (--_holders > 0) return;
  _holders = std::max(_holders, 0);
  _tap.reset();
  _active = false;
}

bool FocusMovedByKey::handleKey(const QKeyEvent& event) {
  if (_active || event.type() != QEvent::KeyPress) return false;
  const auto key = Qt::Key(event.key());
  bool moves = key == Qt::Key_Tab || key == Qt::Key_Backtab;
  moves = moves || std::find(remoteSelectKeys().begin(), remoteSelectKeys().end(), key) != remoteSelectKeys().end();
  if (!moves && std::find(kArrowKeys.begin(), kArrowKeys.end(), key) != kArrowKeys.end()) moves = !isEditingText();
  if (moves) setActive(true);
  return false;
}

void FocusMovedByKey::handlePointerDown() { setActive(false); }

void FocusMovedByKey::setActive(bool active) {
  if (_active == active) return;
  _active = active;
  notifyListeners();
}

}  // namespace brisel
