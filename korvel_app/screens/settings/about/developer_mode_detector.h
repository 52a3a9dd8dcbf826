#pragma once

// The hidden gesture of the About page: five taps on the icon, each within a second of the
// one before, turn developer mode on.

#include <QWidget>
#include <functional>

#include "platform/async/clock.h"
#include "platform/base/subscription.h"

namespace korvel::screens::detail {

// Wraps `child` (taking it) and counts the taps on it. A tap while the count is below five
// restarts a one-second timer on `clock` whose end starts the count afresh; the fifth tap
// runs `onDetected` and starts afresh at once. Destruction ends a pending timer.
class DeveloperModeDetector final : public QWidget {
 public:
  static constexpr int kTaps = 5;
  static constexpr async::Clock::Duration kPause = std::chrono::seconds(1);

  DeveloperModeDetector(QWidget* child, async::Clock& clock, std::function<void()> onDetected,
                        QWidget* parent = nullptr);

  int count() const { return _count; }
  QWidget* child() const { return _child; }

  QSize sizeHint() const override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void tap();

  QWidget* _child;
  async::Clock& _clock;
  std::function<void()> _onDetected;
  int _count = 0;
  bool _pressed = false;
  Subscription _timer;
};

}  // namespace korvel::screens::detail
