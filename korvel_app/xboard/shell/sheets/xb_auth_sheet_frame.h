#pragma once

// What the three account sheets share: how they are opened and swapped for one another, one
// submit at a time, the 60-second wait before another mailed code, and the snack bar a sheet
// leaves on the screen below it when it closes.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/widgets/xb_guards.h"
#include "platform/async/clock.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

// What a sheet works with: the application's providers and the clock of its time limits.
struct XbAuthSheetEnv {
  container::ProviderContainer* container = nullptr;
  async::Clock* clock = &async::Clock::system();
};

// Each shows its sheet through showXbSheet over the window of `context` and ends when it closes.
// Whether a login succeeded is the sign-in state's to tell.
QCoro::Task<void> showLoginSheet(QWidget* context, XbAuthSheetEnv env);
QCoro::Task<void> showRegisterSheet(QWidget* context, XbAuthSheetEnv env);
QCoro::Task<void> showForgotPwdSheet(QWidget* context, XbAuthSheetEnv env);
using XbShowAuthSheet = QCoro::Task<void> (*)(QWidget* context, XbAuthSheetEnv env);

// Closes the sheet holding `current` and opens `show` from `opener` (what opened the first
// sheet, which outlives it), but only while that sheet is the current one; false otherwise.
bool switchAuthSheet(QWidget* current, QWidget* opener, XbShowAuthSheet show, XbAuthSheetEnv env);

// The wait before another code may be mailed: 60 down to 0 in one-second steps. `changed`
// hears every step.
class XbCooldownGuard {
 public:
  static constexpr int kSeconds = 60;

  explicit XbCooldownGuard(std::function<void()> changed = {}, async::Clock& clock = async::Clock::system());
  XbCooldownGuard(const XbCooldownGuard&) = delete;
  XbCooldownGuard& operator=(const XbCooldownGuard&) = delete;

  int cooldownSeconds() const { return _seconds; }
  bool counting() const { return _timer.active(); }
  // From 60 again, also during a countdown.
  void startCooldown();
  // 0 at once.
  void cancelCooldown();

 private:
  void tick();

  std::function<void()> _changed;
  async::Clock* _clock;
  int _seconds = 0;
  Subscription _timer;
};

}  // namespace korvel::xboard
