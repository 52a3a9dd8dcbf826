#include "korvel_app/xboard/widgets/xb_connected_aura.h"

#include <QTimer>

#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/motion/animation_controller.h"

namespace korvel::xboard {

bool connectedAuraMayPulse(std::optional<XbAppLifecycle::State> lifecycle, std::optional<XbAuraScrollPlace> place) {
  if (lifecycle && *lifecycle != XbAppLifecycle::State::resumed) return false;
  if (!place) return true;
  const XbAuraScrollPlace& p = *place;
  return p.leading < p.offset + p.viewportExtent && p.leading + p.height > p.offset;
}

XbConnectedAuraPulse::XbConnectedAuraPulse(QWidget* aura, Place place)
    : _aura(aura),
      _place(std::move(place)),
      _lifecycle(XbAppLifecycle::shared().state()),
      _tickers(new brisel::WidgetTickerProvider(aura, brisel::WidgetTickerProvider::Kind::single)),
      _pulse(std::make_unique<brisel::AnimationController>(*_tickers, std::chrono::milliseconds(kConnectedAuraPulseMs))) {
  // Back and forth for as long as it repeats.
  _turn = _pulse->addStatusListener([this](brisel::AnimationStatus status) {
    if (!_repeating) return;
    if (status == brisel::AnimationStatus::completed) _pulse->reverse();
    else if (status == brisel::AnimationStatus::dismissed) _pulse->forward();
  });
}

XbConnectedAuraPulse::~XbConnectedAuraPulse() {
  *_alive = false;
  _turn = {};
  _pulse.reset();
}

void XbConnectedAuraPulse::requestCheck() {
  if (_pending || !_aura) return;
  _pending = true;
  QTimer::singleShot(0, _aura, [this, alive = _alive] {
    if (!*alive) return;
    _pending = false;
    if (_aura) check();
  });
}

void XbConnectedAuraPulse::lifecycleChanged(XbAppLifecycle::State state) {
  _lifecycle = state;
  if (state == XbAppLifecycle::State::resumed) {
    requestCheck();
    return;
  }
  _repeating = false;
  _pulse->stop();
}

bool XbConnectedAuraPulse::pulsing() const { return _repeating && _pulse->isAnimating(); }

double XbConnectedAuraPulse::value() const { return _pulse->value(); }

void XbConnectedAuraPulse::check() {
  const bool may = connectedAuraMayPulse(_lifecycle, _place ? _place() : std::nullopt);
  if (may && !_pulse->isAnimating()) {
    _repeating = true;
    if (_pulse->value() >= 1) _pulse->reverse();
    else _pulse->forward();
  } else if (!may && _pulse->isAnimating()) {
    _repeating = false;
    _pulse->stop();
  }
}

}  // namespace korvel::xboard
