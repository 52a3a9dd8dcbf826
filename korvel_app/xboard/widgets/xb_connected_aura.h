#pragma once

// When the halo around the home tab's connect button may pulse: only while the application is
// in the foreground and, inside a scroll view, only while some of it is in the visible window.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "korvel_app/xboard/widgets/xb_guards.h"
#include "platform/base/subscription.h"

namespace brisel {
class AnimationController;
class WidgetTickerProvider;
}  // namespace brisel

namespace korvel::xboard {

inline constexpr int kConnectedAuraPulseMs = 1800;

// Where the aura sits in its scroll view, in the scroll direction.
struct XbAuraScrollPlace {
  double offset = 0;          // the view's scroll offset
  double viewportExtent = 0;  // the visible window's extent
  double leading = 0;         // the scroll offset at which the aura reaches the leading edge
  double height = 0;          // the aura's extent
};

// `place`: none outside a scroll view, or while the view's extent is not known yet.
bool connectedAuraMayPulse(std::optional<XbAppLifecycle::State> lifecycle, std::optional<XbAuraScrollPlace> place);

// The halo's pulse: an 1800 ms swell that runs back and forth while the halo may pulse. Its
// host asks for a check after each layout, on each change of the scroll position and when the
// application comes back; the check runs once after the next frame, however often it was asked.
class XbConnectedAuraPulse {
 public:
  using Place = std::function<std::optional<XbAuraScrollPlace>()>;
  XbConnectedAuraPulse(QWidget* aura, Place place);
  ~XbConnectedAuraPulse();

  void requestCheck();
  // The application's lifecycle: leaving the foreground stops the pulse at once.
  void lifecycleChanged(XbAppLifecycle::State state);

  bool pulsing() const;
  // 0 … 1 along the swell.
  double value() const;

 private:
  void check();

  QPointer<QWidget> _aura;
  Place _place;
  std::optional<XbAppLifecycle::State> _lifecycle;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _pulse;
  Subscription _turn;
  bool _repeating = false;
  bool _pending = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::xboard
