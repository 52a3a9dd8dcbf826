#include "brisel_ui/core/held_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace brisel {

HeldKeys& HeldKeys::instance() {
  static HeldKeys* keys = new HeldKeys;
  return *keys;
}

HeldKeys::HeldKeys() : QObject(QCoreApplication::instance()) {
  QCoreApplication::instance()->installEventFilter(this);
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state != Qt::ApplicationActive) _keys.clear();
    });
  }
}

korvel::Subscription HeldKeys::listen(Handler handler, bool exclusive) {
  const int id = _nextId++;
  _listeners.push_back({id, std::move(handler), exclusive});
  return korvel::Subscription([this, id] {
    std::erase_if(_listeners, [id](const Listener& listener) { return listener.id == id; });
  });
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return handle(watched, static_cast<const QKeyEvent&>(*event));
    case QEvent::ShortcutOverride: {
      const bool exclusive = std::any_of(_listeners.begin(), _listeners.end(), [](const Listener& l) { return l.exclusive; });
      // Accepted: the key goes on as a press, which ends here, instead of firing a shortcut.
      if (exclusive) event->accept();
      return exclusive;
    }
    default: return false;
  }
}

bool HeldKeys::isSameDelivery(QObject* watched, const QKeyEvent& event) const {
  if (&event != _lastEvent || !_lastReceiver) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  // From the window to its widget, or from a widget on to one of its parents.
  if (auto* window = qobject_cast<QWindow*>(_lastReceiver.data())) return widget->window()->windowHandle() == window;
  auto* last = qobject_cast<QWidget*>(_lastReceiver.data());
  return last && last != widget && widget->isAncestorOf(last);
}

bool HeldKeys::handle(QObject* watched, const QKeyEvent& event) {
  const HeldKey key{event.nativeScanCode(), event.key()};
  const bool exclusive = std::any_of(_listeners.begin(), _listeners.end(), [](const Listener& l) { return l.exclusive; });
  const bool seen = isSameDelivery(watched, event);
  _lastEvent = &event;
  _lastReceiver = watched;
  if (seen) return exclusive;
  const auto same = [&key](const HeldKey& held) {
    return key.nativeScanCode ? held.nativeScanCode == key.nativeScanCode : !held.nativeScanCode && held.key == key.key;
  };
  KeyEventKind kind = KeyEventKind::up;
  if (event.type() == QEvent::KeyPress) {
    const bool held = std::any_of(_keys.begin(), _keys.end(), same);
    // A held key pressed again without the repeat flag lost its release (it went to a window
    // that closed, or was eaten by a grab): the press is a new one.
    kind = event.isAutoRepeat() ? KeyEventKind::repeat : KeyEventKind::down;
    if (!held) _keys.push_back(key);
  } else {
    // An auto-repeating key sends releases between its presses; only the last one counts.
    if (event.isAutoRepeat()) return exclusive;
    std::erase_if(_keys, same);
  }
  bool handled = false;
  // Copied: a handler may stop listening, or start, while it runs.
  const std::vector<Listener> listeners = _listeners;
  for (auto it = listeners.rbegin(); it != listeners.rend() && !handled; ++it) handled = it->handler({kind, key});
  return handled || exclusive;
}

}  // namespace brisel
