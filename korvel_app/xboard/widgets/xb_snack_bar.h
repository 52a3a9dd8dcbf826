#pragma once

// The panel's snack bars: short messages floating over the bottom of an area, one at a time.

#include <QString>
#include <QWidget>
#include <chrono>

#include "platform/async/clock.h"
#include "platform/base/subscription.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::xboard {

// Shows messages over the bottom of `host` for the widgets inside it: a new message replaces
// the one on screen. It takes no input; the pointer reaches what lies below.
class XbSnackBarMessenger : public QWidget {
 public:
  explicit XbSnackBarMessenger(QWidget* host, async::Clock& clock = async::Clock::system());
  ~XbSnackBarMessenger() override;

  // The messenger of the nearest area around `inside` (itself included), or null.
  static XbSnackBarMessenger* of(QWidget* inside);

  void showMessage(const QString& text, std::chrono::milliseconds duration);
  void clearMessage();
  // The message on screen, else empty, and how long it stays.
  const QString& message() const { return _text; }
  std::chrono::milliseconds messageDuration() const { return _duration; }
  // Where the message's card is drawn, in the host.
  QRect cardRect() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();

  QWidget* _host;
  async::Clock* _clock;
  brisel::ScopeWatcher* _watcher;
  QString _text;
  std::chrono::milliseconds _duration{0};
  Subscription _timer;
};

// Shows `text` for `duration` through the messenger around `inside`; without one, through a
// messenger made over its window (on `clock`). None without a widget.
XbSnackBarMessenger* showXbSnackBar(QWidget* inside, const QString& text, std::chrono::milliseconds duration,
                                    async::Clock& clock = async::Clock::system());

}  // namespace korvel::xboard
