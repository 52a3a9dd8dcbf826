#include "brisel_ui/navigation/presence_rendering.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/controls/small_controls.h"
#include "brisel_ui/motion/spring_simulation.h"
#include "brisel_ui/navigation/bar_item_presence.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

// The pulse's three springs, each from 0 to 1 at rest.
double springAt(const SpringDescription& spring, double t) {
  if (t <= 0) return 0;
  return SpringSimulation(spring, 0, 1, 0).x(t);
}

const SpringDescription& pulseUp() {
  static const SpringDescription s = SpringDescription::fromDuration(0.292, 0.5);
  return s;
}
const SpringDescription& pulseDownAcross() {
  static const SpringDescription s = SpringDescription::fromDuration(0.416, 0.5);
  return s;
}
const SpringDescription& pulseDownDown() {
  static const SpringDescription s = SpringDescription::fromDuration(0.416, 0.416);
  return s;
}

}  // namespace

QPointF presencePulseScale(double v) {
  const double t = v * 0.9;
  const double up = springAt(pulseUp(), t);
  const double across = springAt(pulseDownAcross(), t - 0.142);
  const double down = springAt(pulseDownDown(), t - 0.113);
  return {1 + 0.2 * (up - across), 1 + 0.2 * (up - down)};
}

double presenceEntryScale(double presence, bool scalesIn) { return scalesIn ? 1.2 + (1 - 1.2) * presence : 1; }

bool presenceIsPresent(double presence, double pulse) { return presence == 1 && (pulse == 0 || pulse == 1); }

QTransform presenceTransform(const QRectF& box, double presence, double pulse, bool scalesIn) {
  const double a = presenceEntryScale(presence, scalesIn);
  const QPointF p = presencePulseScale(pulse);
  const QPointF c = box.center();
  QTransform m;
  m.translate(c.x(), c.y());
  m.scale(p.x() * a, p.y() * a);
  m.translate(-c.x(), -c.y());
  return m;
}

int presenceAlpha(double presence) { return int(std::lround(255 * std::clamp(presence, 0.0, 1.0))); }

double glyphBlurSigma(double v) { return 10 * std::clamp(1 - v, 0.0, 1.0); }


PresenceFrame::PresenceFrame(BarItemPresenceState& state, bool scalesIn, QWidget* parent)
    : QWidget(parent), _state(state), _scalesIn(scalesIn), _retake(this, [this] { takePicture(); }) {
  _listener = _state.addListener([this] { handlePresence(); });
  handlePresence();
}

void PresenceFrame::setChild(QWidget* child) {
  if (adoptChild(this, _child, child, rect(), false)) handlePresence();
}

void PresenceFrame::handlePresence() {
  _present = presenceIsPresent(_state.presence(), _state.pulse());
  // Plain while present; drawn from a snapshot otherwise, taken on each change of the presence
  // rather than in the paint.
  if (_child) _child->setVisible(_present);
  takePicture();
  setAttribute(Qt::WA_TransparentForMouseEvents, _state.presence() <= 0);
  update();
}

void PresenceFrame::takePicture() {
  const bool shown = _child && !_present && presenceAlpha(_state.presence()) > 0;
  _picture = shown ? _child->grab() : QPixmap();
  update();
}

// The child's change of size goes on to the bar: the frame has no layout to pass it.
bool PresenceFrame::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

void PresenceFrame::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
  if (!_present) _retake.request();
}

void PresenceFrame::paintEvent(QPaintEvent*) {
  _paintedChild = _child != nullptr;
  if (!_child || _present) return;
  const int alpha = presenceAlpha(_state.presence());
  if (alpha == 0) {
    _paintedChild = false;
    return;
  }
  if (_picture.isNull()) return;
  const QPixmap& snapshot = _picture;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(alpha / 255.0);
  p.setTransform(presenceTransform(rect(), _state.presence(), _state.pulse(), _scalesIn), true);
  p.drawPixmap(rect(), snapshot);
}

BarItemGlyph::BarItemGlyph(GlyphPtr glyph, QWidget* parent)
    : QWidget(parent), _glyph(std::move(glyph)), _watcher(new ScopeWatcher(this, [this] { update(); })) {
  _watcher->refreshNow();
}

void BarItemGlyph::setGlyph(GlyphPtr glyph) {
  _glyph = std::move(glyph);
  update();
}

void BarItemGlyph::setOutgoing(GlyphPtr outgoing, BarItemPresenceState* presence) {
  _outgoing = std::move(outgoing);
  _presence = presence;
  _listener = presence ? presence->addListener([this] { update(); }) : korvel::Subscription();
  update();
}

void BarItemGlyph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Color color = Theme::iconColorOf(*_watcher);
  const QRectF box = rect();
  const auto draw = [&](const GlyphPtr& glyph, double t) {
    if (!glyph) return;
    const GlyphSwapLook look = glyphSwapLook(t, false);
    if (look.opacity <= 0) return;
    p.save();
    p.setOpacity(look.opacity);
    paintGlyphIcon(p, box, *glyph, std::min(box.width(), box.height()), 0, color, layoutDirection(), look.scale);
    p.restore();
  };
  if (!_outgoing || !_presence) return draw(_glyph, 1);
  const double swap = _presence->swap();
  draw(_outgoing, 1 - swap);
  draw(_glyph, swap);
}

}  // namespace brisel
