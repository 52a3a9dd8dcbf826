#include "korvel_app/xboard/shell/tabs/home/xb_connect_orb.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <exception>
#include <typeinfo>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/shell/adapters/xb_connect_adapter.h"
#include "korvel_app/xboard/shell/tabs/home/home_style.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

namespace {

using models::XbConnState;

struct OrbStyle {
  double trackStroke = 3;
  double ringStroke = 3.5;
  double arcSweep = 2.094;
  double coreFactor = 0.79;
  double iconFactor = 0.316;
  double badgeFactor = 0.18;
  double badgeIconFactor = 0.085;
  double badgeRight = 0.08;
  double badgeBottom = 0.04;
  double pressScale = 0.96;
  double titleGap = 18;
  double captionGap = 6;
  double wideTitle = 22;
  double wideCaption = 13.5;
  double coreTitle = 14;
  double coreCaption = 11.5;
};
constexpr OrbStyle kOrb;

QFont orbFont(brisel::ScopeWatcher& watcher, double size, int weight, double spacing = 0) {
  return detail::homeFont(watcher, size, weight, spacing);
}

// The height of `text` set on one line in `font`: a face behind the first (the Han fallback)
// may stand taller than the first one's metrics, and a box of only their height cuts its glyphs.
double lineHeightOf(const QFont& font, const QString& text) {
  const QFontMetricsF metrics(font);
  return std::max(metrics.height(), metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text).height());
}

bool isActive(XbConnState state) { return state == XbConnState::connected || state == XbConnState::connecting; }

// The state icons, drawn on a 24-unit square.
void paintStateIcon(QPainter& p, const QRectF& box, XbConnState state, const QColor& colour) {
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 24, box.height() / 24);
  QPen pen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPainterPath shield;
  shield.moveTo(12, 2.5);
  shield.lineTo(19.5, 5.5);
  shield.lineTo(19.5, 11);
  shield.cubicTo(19.5, 16, 16.2, 19.8, 12, 21.5);
  shield.cubicTo(7.8, 19.8, 4.5, 16, 4.5, 11);
  shield.lineTo(4.5, 5.5);
  shield.closeSubpath();
  switch (state) {
    case XbConnState::booting:
    case XbConnState::disconnected:
      p.drawArc(QRectF(4, 4.5, 16, 16), 125 * 16, 290 * 16);
      p.drawLine(QPointF(12, 2.5), QPointF(12, 11.5));
      break;
    case XbConnState::connecting: p.drawPath(shield); break;
    case XbConnState::connected:
      p.setBrush(colour);
      p.drawPath(shield);
      p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.8, 9.5)}));
      break;
    case XbConnState::paused:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
      p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
      break;
  }
  p.restore();
}

void paintLock(QPainter& p, const QRectF& box, const QColor& colour) {
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 24, box.height() / 24);
  p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(7.5, 3, 9, 10), 0, 180 * 16);
  p.drawLine(QPointF(7.5, 8), QPointF(7.5, 10.5));
  p.drawLine(QPointF(16.5, 8), QPointF(16.5, 10.5));
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2.5, 2.5);
  p.restore();
}

}  // namespace

XbOrbTexts xbOrbTexts(XbConnState state, bool guest, bool wide) {
  if (guest && state == XbConnState::disconnected)
    return {QStringLiteral("未登录"), wide ? QStringLiteral("登录后开启加密保护") : QStringLiteral("点击登录")};
  switch (state) {
    case XbConnState::booting: return {QStringLiteral("准备中"), QStringLiteral("正在准备服务")};
    case XbConnState::disconnected: return {QStringLiteral("未连接"), QStringLiteral("点击连接")};
    case XbConnState::connecting: return {QStringLiteral("连接中"), QStringLiteral("正在建立加密隧道…")};
    case XbConnState::connected: return {QStringLiteral("已连接"), QStringLiteral("数据已加密保护")};
    case XbConnState::paused: return {QStringLiteral("已暂停"), QStringLiteral("离开此 Wi-Fi 后自动恢复")};
  }
  return {};
}

QString xbOrbAccessibleLabel(XbConnState state) {
  switch (state) {
    case XbConnState::booting: return QStringLiteral("准备中");
    case XbConnState::disconnected: return QStringLiteral("未连接，点击连接");
    case XbConnState::connecting: return QStringLiteral("连接中");
    case XbConnState::connected: return QStringLiteral("已连接，点击断开");
    case XbConnState::paused: return QStringLiteral("已暂停，点击断开并取消自动恢复");
  }
  return {};
}

XbConnState xbShownConnState(XbConnState adapterState, bool startRequested, bool running) {
  if (adapterState == XbConnState::connecting && !startRequested && !running) return XbConnState::booting;
  return adapterState;
}

double xbOrbPopScale(double t) {
  const double eased = brisel::curves::kEaseOut.transform(std::clamp(t, 0.0, 1.0));
  if (eased <= 0.45) return 0.9 + (1.08 - 0.9) * (eased / 0.45);
  return 1.08 + (1.0 - 1.08) * ((eased - 0.45) / 0.55);
}

XbConnectOrb::XbConnectOrb(container::ProviderContainer& container, Props props, QWidget* parent)
    : QWidget(parent), _container(&container), _props(std::move(props)), _start(brisel::FrameClock::instance().now()) {
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  std::tie(_theme, _providers) = detail::watchForHome(this, container, [this] { _refresh(); });
  _theme->refreshNow();
  _providers->refreshNow();
}

XbConnectOrb::~XbConnectOrb() {
  if (_ticking) XbShimmerTicker::instance().remove(this);
}

void XbConnectOrb::setProps(Props props) {
  _props = std::move(props);
  updateGeometry();
  _refresh();
}

void XbConnectOrb::_refresh() {
  const XbConnState adapter = XbConnectAdapter::state(*_providers);
  const bool running = XbConnectAdapter::isRunning(*_providers);
  _shown = xbShownConnState(adapter, _startRequested, running);
  if (_lastShown && *_lastShown != XbConnState::connected && _shown == XbConnState::connected &&
      !brisel::FrameClock::instance().reducedMotion())
    _popStart = brisel::FrameClock::instance().now();
  _lastShown = _shown;
  setEnabled(_shown != XbConnState::booting);
  setAccessibleName(xbOrbAccessibleLabel(_shown));
  if (_shown == XbConnState::booting) _setPressed(false);
  _syncTicking();
  update();
}

double XbConnectOrb::_phase(std::chrono::microseconds period) const {
  return xbPhaseSince(_start, period);
}

bool XbConnectOrb::isPopping() const {
  if (!_popStart) return false;
  return brisel::FrameClock::instance().now() - *_popStart < kPop;
}

double XbConnectOrb::popScale() const {
  if (!isPopping()) return 1.0;
  const double t = std::chrono::duration<double>(brisel::FrameClock::instance().now() - *_popStart) /
                   std::chrono::duration<double>(kPop);
  return xbOrbPopScale(t);
}

double XbConnectOrb::pressScale() const {
  const double target = _pressed && !brisel::FrameClock::instance().reducedMotion() ? kOrb.pressScale : 1.0;
  if (!_pressStart) return target;
  const double t = std::chrono::duration<double>(brisel::FrameClock::instance().now() - *_pressStart) /
                   std::chrono::duration<double>(kPress);
  if (t >= 1) return target;
  return _pressFrom + (target - _pressFrom) * brisel::curves::kEaseOutCubic.transform(std::clamp(t, 0.0, 1.0));
}

bool XbConnectOrb::_pressMoving() const {
  return _pressStart && brisel::FrameClock::instance().now() - *_pressStart < kPress;
}

bool XbConnectOrb::isAnimating() const { return _ticking; }

void XbConnectOrb::_syncTicking() {
  const bool spins = _shown == XbConnState::connecting || _shown == XbConnState::booting;
  // Nothing turns while the control is off screen (a hidden tab).
  const bool tick = isVisible() && (spins || isPopping() || _pressMoving());
  if (tick == _ticking) return;
  _ticking = tick;
  if (tick)
    XbShimmerTicker::instance().add(this);
  else
    XbShimmerTicker::instance().remove(this);
}

void XbConnectOrb::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _syncTicking();
}

void XbConnectOrb::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _syncTicking();
}

QSize XbConnectOrb::sizeHint() const {
  const double size = _props.size;
  double height = size;
  if (_props.wide) {
    const XbOrbTexts texts = xbOrbTexts(_shown, _props.guest, true);
    height += kOrb.titleGap + lineHeightOf(orbFont(*_theme, kOrb.wideTitle, 700, 1.5), texts.title) +
              kOrb.captionGap + lineHeightOf(orbFont(*_theme, kOrb.wideCaption, 400), texts.caption);
  }
  // The wide captions may be wider than the control.
  double width = size;
  if (_props.wide) {
    const XbOrbTexts texts = xbOrbTexts(_shown, _props.guest, true);
    width = std::max({width, QFontMetricsF(orbFont(*_theme, kOrb.wideTitle, 700, 1.5)).horizontalAdvance(texts.title),
                      QFontMetricsF(orbFont(*_theme, kOrb.wideCaption, 400)).horizontalAdvance(texts.caption)});
  }
  return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QRectF XbConnectOrb::orbRect() const {
  return QRectF((width() - _props.size) / 2, 0, _props.size, _props.size);
}

void XbConnectOrb::paintEvent(QPaintEvent*) {
  _syncTicking();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_theme);
  const XbTokens& tokens = XbTokens::of(*_theme);
  const QColor primary = scheme.primary.toQColor();
  const QColor muted = tokens.textSecondary.toQColor();
  const bool reduced = brisel::FrameClock::instance().reducedMotion();
  const QRectF orb = orbRect();
  const QPointF centre = orb.center();
  const double size = _props.size;

  p.save();
  p.translate(centre);
  p.scale(pressScale(), pressScale());
  p.translate(-centre);

  // Sonar rings while connecting.
  if (_shown == XbConnState::connecting && !reduced) {
    const double value = _phase(kSonar);
    for (double offset : {0.0, 0.5}) {
      const double t = std::fmod(value + offset, 1.0);
      const double opacity = std::clamp((1 - t) * 0.5, 0.0, 0.5);
      if (opacity <= 0.01) continue;
      QColor c = primary;
      c.setAlphaF(opacity);
      p.setPen(QPen(c, 2));
      p.setBrush(Qt::NoBrush);
      const double r = size / 2 * (0.72 + 0.62 * t);
      p.drawEllipse(centre, r, r);
    }
  }

  // The track.
  const brisel::Color trackColour = scheme.outlineVariant.alpha() ? scheme.outlineVariant : scheme.surface;
  p.setPen(QPen(trackColour.toQColor(), kOrb.trackStroke));
  p.setBrush(Qt::NoBrush);
  const double trackRadius = (size - kOrb.trackStroke) / 2;
  p.drawEllipse(centre, trackRadius, trackRadius);

  // The state ring.
  const double ringRadius = (size - kOrb.ringStroke) / 2;
  const QRectF ringBox(centre.x() - ringRadius, centre.y() - ringRadius, 2 * ringRadius, 2 * ringRadius);
  if (_shown == XbConnState::connected) {
    p.setPen(QPen(primary, kOrb.ringStroke, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(ringBox);
  } else if (_shown == XbConnState::connecting || _shown == XbConnState::booting) {
    QColor c = primary;
    if (_shown == XbConnState::booting) c.setAlphaF(0.5);
    p.setPen(QPen(c, kOrb.ringStroke, Qt::SolidLine, Qt::RoundCap));
    const double startDeg = _phase(kSpinTurn) * 360;
    const double sweepDeg = kOrb.arcSweep * 180 / M_PI;
    // Qt counts anticlockwise from three o'clock; the arc runs clockwise.
    p.drawArc(ringBox, int(-startDeg * 16), int(-sweepDeg * 16));
  }

  // The disc, scaled by the pop.
  const double core = kOrb.coreFactor * size * popScale();
  const QRectF disc(centre.x() - core / 2, centre.y() - core / 2, core, core);
  const bool active = isActive(_shown);
  {
    // One soft shadow below the disc.
    QColor shadow = active ? scheme.primary.withOpacity(0.22).toQColor() : QColor(0, 0, 0, int(255 * 0.12));
    for (int i = 6; i >= 1; --i) {
      QColor ring = shadow;
      ring.setAlphaF(shadow.alphaF() * (i / 6.0) * 0.35);
      p.setPen(Qt::NoPen);
      p.setBrush(ring);
      const double grow = (6 - i) * 2.5 - 8 + 8;
      p.drawEllipse(disc.translated(0, 12 * 0.5).adjusted(-grow, -grow, grow, grow));
    }
  }
  p.setBrush(scheme.surfaceContainer.toQColor());
  p.setPen(QPen(active ? scheme.primary.withOpacity(0.18).toQColor() : scheme.outline.toQColor(), 1));
  p.drawEllipse(disc);

  const QColor iconColour = active ? primary : muted;
  const double icon = kOrb.iconFactor * core;
  const XbOrbTexts texts = xbOrbTexts(_shown, _props.guest, _props.wide);
  if (_props.wide) {
    paintStateIcon(p, QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon), _shown, iconColour);
  } else {
    const QFont title = orbFont(*_theme, kOrb.coreTitle, 700, 2.0);
    const QFont caption = orbFont(*_theme, kOrb.coreCaption, 400);
    const double titleH = lineHeightOf(title, texts.title);
    // A long caption wraps to a second line inside the disc.
    const double captionWidth = disc.width() - 24;
    const QRectF captionBox = QFontMetricsF(caption).boundingRect(
        QRectF(0, 0, captionWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap, texts.caption);
    const double captionH = std::min(captionBox.height(), 2 * lineHeightOf(caption, texts.caption));
    const double block = icon + 10 + titleH + 4 + captionH;
    double y = centre.y() - block / 2;
    paintStateIcon(p, QRectF(centre.x() - icon / 2, y, icon, icon), _shown, iconColour);
    y += icon + 10;
    p.setFont(title);
    p.setPen(active ? detail::readableInk(scheme.primary, scheme.surfaceContainer) : tokens.textPrimary.toQColor());
    p.drawText(QRectF(disc.left(), y, disc.width(), titleH), Qt::AlignHCenter | Qt::AlignTop, texts.title);
    y += titleH + 4;
    p.setFont(caption);
    p.setPen(muted);
    p.drawText(QRectF(centre.x() - captionWidth / 2, y, captionWidth, captionH),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, texts.caption);
  }

  if (_props.lockBadge) {
    const double badge = kOrb.badgeFactor * size;
    const QRectF box(orb.right() - kOrb.badgeRight * size - badge, orb.bottom() - kOrb.badgeBottom * size - badge, badge,
                     badge);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(255 * 0.10)));
    p.drawEllipse(box.translated(0, 3).adjusted(-2, -2, 2, 2));
    p.setBrush(scheme.surfaceContainer.toQColor());
    p.setPen(QPen(scheme.outline.toQColor(), 1));
    p.drawEllipse(box);
    const double lock = kOrb.badgeIconFactor * size;
    paintLock(p, QRectF(box.center().x() - lock / 2, box.center().y() - lock / 2, lock, lock), muted);
  }
  p.restore();

  if (_props.wide) {
    const QFont title = orbFont(*_theme, kOrb.wideTitle, 700, 1.5);
    const QFont caption = orbFont(*_theme, kOrb.wideCaption, 400);
    double y = orb.bottom() + kOrb.titleGap;
    const double titleH = lineHeightOf(title, texts.title);
    p.setFont(title);
    p.setPen(active ? detail::readableInk(scheme.primary, tokens.card) : muted);
    p.drawText(QRectF(0, y, width(), titleH), Qt::AlignHCenter | Qt::AlignTop, texts.title);
    y += titleH + kOrb.captionGap;
    p.setFont(caption);
    p.setPen(muted);
    p.drawText(QRectF(0, y, width(), lineHeightOf(caption, texts.caption)), Qt::AlignHCenter | Qt::AlignTop,
               texts.caption);
  }
}

void XbConnectOrb::_setPressed(bool pressed) {
  if (_pressed == pressed) return;
  // From wherever the scale is now, so that a quick release turns back smoothly.
  _pressFrom = pressScale();
  _pressed = pressed;
  _pressStart = brisel::FrameClock::instance().reducedMotion() ? std::nullopt
                                                               : std::optional(brisel::FrameClock::instance().now());
  _syncTicking();
  update();
}

void XbConnectOrb::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || _shown == XbConnState::booting) return QWidget::mousePressEvent(event);
  _setPressed(true);
}

void XbConnectOrb::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_pressed) return QWidget::mouseReleaseEvent(event);
  _setPressed(false);
  if (rect().contains(event->position().toPoint())) _handleTap();
}

namespace {

QCoro::Task<> runOrbAction(QPointer<XbConnectOrb> orb, container::ProviderContainer* container, bool start,
                           std::function<void(bool, int)> failed, int sequence) {
  try {
    const std::shared_ptr<const XbConnectAdapter> adapter = container->read(xbConnectAdapterProvider);
    co_await adapter->toggle(*container, start);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[Xboard connection] action failed:" << typeid(e).name();
    if (orb) failed(start, sequence);
  } catch (...) {
    qDebug().noquote() << "[Xboard connection] action failed: unknown";
    if (orb) failed(start, sequence);
  }
}

}  // namespace

void XbConnectOrb::_handleTap() {
  if (_tapGuard.active()) return;
  _tapGuard = _container->clock().startTimer(kTapGuard, [] {});
  if (!XbConnectAdapter::canToggle(*_container)) return;
  const bool start = XbConnectAdapter::wantsStart(*_container);
  if (start && _props.blockCheck && _props.blockCheck()) return;
  _startRequested = start;
  const int sequence = ++_actionSequence;
  QPointer<XbConnectOrb> self(this);
  async::detach(runOrbAction(
      self, _container, start,
      [self](bool started, int seq) {
        if (!self || seq != self->_actionSequence) return;
        self->_startRequested = false;
        self->_refresh();
        XbCenterToast::showShort(self, started ? QStringLiteral("连接失败，请重试；如持续失败，请联系客服。")
                                               : QStringLiteral("断开失败，请重试；请确认 VPN 已停止。"));
      },
      sequence));
}

}  // namespace korvel::xboard
