#include "korvel_app/xboard/shell/sheets/xb_auth_sheet_frame.h"

#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "platform/async/detach.h"

namespace korvel::xboard {

bool switchAuthSheet(QWidget* current, QWidget* opener, XbShowAuthSheet show, XbAuthSheetEnv env) {
  if (!current || !opener || !xbSheetIsCurrent(current)) return false;
  closeXbSheet(current);
  async::detach(show(opener, env));
  return true;
}

XbCooldownGuard::XbCooldownGuard(std::function<void()> changed, async::Clock& clock)
    : _changed(std::move(changed)), _clock(&clock) {}

void XbCooldownGuard::startCooldown() {
  _timer = {};
  _seconds = kSeconds;
  if (_changed) _changed();
  _timer = _clock->startTimer(std::chrono::seconds(1), [this] { tick(); });
}

void XbCooldownGuard::cancelCooldown() {
  _timer = {};
  _seconds = 0;
  if (_changed) _changed();
}

void XbCooldownGuard::tick() {
  _seconds = std::max(0, _seconds - 1);
  if (_seconds > 0) _timer = _clock->startTimer(std::chrono::seconds(1), [this] { tick(); });
  else _timer = {};
  if (_changed) _changed();
}

}  // namespace korvel::xboard
