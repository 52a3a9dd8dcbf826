#pragma once

// The keys the user holds down now, as the application's key events tell them. The toolkit
// keeps only the modifier flags of the last event; a recorder of key combinations needs each
// physical key, so this keeps the set itself. It sees every key event of the application (an
// event filter on it) and forgets everything when the application loses the focus, since the
// releases then go to another program.

#include <QObject>
#include <QPointer>
#include <QtGlobal>
#include <functional>
#include <vector>

#include "platform/base/subscription.h"

class QKeyEvent;

namespace brisel {

// One physical key: the platform's scan code (0 where the platform gives none) and the Qt key.
struct HeldKey {
  quint32 nativeScanCode = 0;
  int key = 0;
  friend bool operator==(const HeldKey&, const HeldKey&) = default;
};

enum class KeyEventKind { down, repeat, up };

struct KeyEventInfo {
  KeyEventKind kind = KeyEventKind::down;
  HeldKey key;
};

class HeldKeys final : public QObject {
 public:
  // Answers whether it took the event.
  using Handler = std::function<bool(const KeyEventInfo&)>;

  // The application's tracker, installed on the first call.
  static HeldKeys& instance();

  // In the order they went down.
  const std::vector<HeldKey>& keys() const { return _keys; }

  // `handler` hears each key event after the set took it in, the newest handler first. While
  // an exclusive handler listens, every key event ends here, handled or not, and shortcuts
  // stay quiet: a key combination being recorded reaches nothing else.
  korvel::Subscription listen(Handler handler, bool exclusive = false);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  HeldKeys();
  bool handle(QObject* watched, const QKeyEvent& event);
  // Whether `event` at `watched` is the one last seen, climbing on to a parent of where it was.
  bool isSameDelivery(QObject* watched, const QKeyEvent& event) const;

  struct Listener {
    int id;
    Handler handler;
    bool exclusive;
  };
  std::vector<HeldKey> _keys;
  std::vector<Listener> _listeners;
  int _nextId = 0;
  // A press or release reaches the filter once for each widget it climbs through.
  const QKeyEvent* _lastEvent = nullptr;
  QPointer<QObject> _lastReceiver;
};

}  // namespace brisel
