#include "brisel_ui/navigation/bar_item_presence.h"

#include <algorithm>
#include <cmath>

namespace brisel {

namespace {

constexpr auto kPulse = std::chrono::milliseconds(900);
constexpr double kCornerSlack = 0.5;

// Every live presence, and whether a matching pass waits for the end of the frame.
std::set<BarItemPresenceState*>& live() {
  static std::set<BarItemPresenceState*> states;
  return states;
}
bool gMatchScheduled = false;

bool cornersMatch(const QRectF& a, const QRectF& b) {
  return std::abs(a.left() - b.left()) <= kCornerSlack && std::abs(a.top() - b.top()) <= kCornerSlack &&
         std::abs(a.right() - b.right()) <= kCornerSlack && std::abs(a.bottom() - b.bottom()) <= kCornerSlack;
}

}  // namespace

const SpringDescription& presenceSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.416, 0.25);
  return spring;
}

const SpringDescription& titleSpring() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.33);
  return spring;
}

BarItems presenceFlagsOf(PresenceKind kind, const std::optional<BarItems>& route, std::optional<double> heldAnimation) {
  if (!route) return {};
  switch (kind) {
    case PresenceKind::item:
      return *route;
    case PresenceKind::title:
    case PresenceKind::foot:
      if (!route->lifted) return {};
      return {.lifted = true, .moving = false, .shown = route->shown, .tracking = route->tracking};
    case PresenceKind::held: {
      if (!route->lifted) return {};
      BarItems flags{.lifted = true, .moving = false, .shown = route->shown, .tracking = route->tracking};
      if (!flags.tracking && !flags.shown) flags.tracking = 1 - heldAnimation.value_or(1.0);
      return flags;
    }
  }
  return {};
}

BarItemPresenceState::BarItemPresenceState(PresenceKind kind, TickerProvider& tickers, FrameClock& frames)
    : _kind(kind),
      _frames(&frames),
      _presence(std::make_unique<Spring>(tickers, 0)),
      _swap(std::make_unique<Spring>(tickers, 1)),
      _pulse(std::make_unique<AnimationController>(tickers, kPulse)) {
  for (ChangeNotifier* n : std::initializer_list<ChangeNotifier*>{_presence.get(), _pulse.get()})
    _listeners.push_back(n->addListener([this] { changed(); }));
  // A finished swap lets go of the glyph it replaced.
  _listeners.push_back(_swap->addListener([this] {
    if (!_swap->isRunning()) _swappedGlyph = nullptr;
    changed();
  }));
  live().insert(this);
}

BarItemPresenceState::~BarItemPresenceState() {
  live().erase(this);
  _listeners.clear();
  _presence.reset();
  _swap.reset();
  _pulse.reset();
}

void BarItemPresenceState::routeChanged(const std::optional<BarItems>& route, std::optional<double> heldAnimation) {
  if (!_presenceTarget) {
    const BarItems flags = presenceFlagsOf(_kind, route, heldAnimation);
    const double target = flags.shown && !flags.lifted ? 1 : 0;
    _presenceTarget = target;
    _presence->jumpTo(target);
  }
  handleMotion(route, heldAnimation);
}

void BarItemPresenceState::handleMotion(const std::optional<BarItems>& route, std::optional<double> heldAnimation) {
  _flags = presenceFlagsOf(_kind, route, heldAnimation);
  _showsInSlot = !_flags.lifted || _flags.shown || (route && route->tracking.has_value());
  if (!_flags.tracking) {
    const double target = _flags.shown ? 1 : 0;
    if (!_followsTracking && _presenceTarget == target) {
      changed();
      return;
    }
    _followsTracking = false;
    _presenceTarget = target;
    animatePresence(target);
  } else {
    _followsTracking = true;
    _presence->jumpTo(*_flags.tracking);
  }
  changed();
}

void BarItemPresenceState::animatePresence(double target) {
  if (_kind == PresenceKind::held) {
    _presence->jumpTo(target);
  } else {
    if (!_presence->isRunning() && _presence->value() == target) return;
    // From where it stands, at the speed it has: an interrupted run turns round smoothly.
    _presence->animateTo(_kind == PresenceKind::item ? presenceSpring() : titleSpring(), target);
  }
  scheduleMatchPass();
}

void BarItemPresenceState::settle() {
  if (_presence->isRunning() && _presenceTarget) _presence->jumpTo(*_presenceTarget);
  if (_swap->isRunning()) _swap->jumpTo(1);
  if (_pulse->isAnimating()) _pulse->setValue(0);
  _swappedGlyph = nullptr;
  changed();
}

bool BarItemPresenceState::lifted() const {
  return _flags.lifted || _flags.moving || _presence->isRunning() || _swap->isRunning() || _pulse->isAnimating() ||
         _followsTracking;
}

void BarItemPresenceState::scheduleMatchPass() {
  if (gMatchScheduled) return;
  gMatchScheduled = true;
  // The flag drops with the callback, also when a frame clock goes before running it.
  struct Scheduled {
    ~Scheduled() { gMatchScheduled = false; }
  };
  _frames->addPostFrameCallback([scheduled = std::make_shared<Scheduled>()] {
    gMatchScheduled = false;
    runMatchPass();
  });
}

void BarItemPresenceState::runMatchPass() {
  // A copy: resets below do not change who is live, but callbacks might.
  const std::vector<BarItemPresenceState*> states(live().begin(), live().end());
  for (BarItemPresenceState* arriving : states) {
    if (arriving->_kind != PresenceKind::item || arriving->_presenceTarget != 1.0 || arriving->presence() > 0.1 ||
        arriving->_swappedGlyph)
      continue;
    for (BarItemPresenceState* leaving : states) {
      if (leaving == arriving || leaving->_kind != PresenceKind::item || leaving->_presenceTarget != 0.0 ||
          leaving->presence() < 0.9)
        continue;
      if (leaving->_place.route == arriving->_place.route || leaving->_place.navigator != arriving->_place.navigator)
        continue;
      if (!cornersMatch(leaving->_place.rect, arriving->_place.rect)) continue;
      if (arriving->_place.glyph && leaving->_place.glyph) {
        const double otherSwap = leaving->swap();
        const double otherPulse = leaving->pulse();
        const void* otherGlyph = leaving->_place.glyph;
        leaving->_swap->jumpTo(1);
        leaving->_pulse->setValue(0);
        leaving->_swappedGlyph = nullptr;
        leaving->_presence->jumpTo(0);
        if (otherGlyph != arriving->_place.glyph) {
          arriving->_swap->jumpTo(1 - otherSwap);
          arriving->_swap->animateTo(presenceSpring(), 1);
          arriving->_pulse->setValue(otherPulse);
          arriving->_pulse->forward();
          arriving->_swappedGlyph = otherGlyph;
        }
        arriving->_presence->jumpTo(1);
      }
      break;
    }
  }
}

}  // namespace brisel
