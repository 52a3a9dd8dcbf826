#include "korvel_app/xboard/shell/tabs/home/xb_mode_controls.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/shell/adapters/xb_connect_adapter.h"
#include "korvel_app/xboard/shell/adapters/xb_mode_adapter.h"
#include "korvel_app/xboard/shell/tabs/home/home_style.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

namespace {

using models::XbMode;

struct SegmentStyle {
  double trackHeight = 48;
  double trackPadding = 4;
  double gap = 5;
  double radius = 14;
  double headerGap = 10;
  double label = 14;
  double warning = 12.5;
};
constexpr SegmentStyle kSegment;

// The raised indicator: the card over the light grey track; in dark the card is the track's own
// tone, so a lighter one, above the track by as much as the light card is above its grey.
constexpr brisel::Color kDarkIndicator{0xFF2A2E39};

brisel::Color indicatorFill(brisel::ScopeWatcher& theme) {
  return brisel::Theme::colorSchemeOf(theme).isDark() ? kDarkIndicator : XbTokens::of(theme).card;
}

struct TakeoverStyle {
  double rowHeight = 58;
  double badge = 34;
  double switchWidth = 44;
  double switchHeight = 26;
};
constexpr TakeoverStyle kTakeover;

QFont controlFont(brisel::ScopeWatcher& watcher, double size, int weight) { return detail::homeFont(watcher, size, weight); }

void paintHelp(QPainter& p, const QRectF& box, const QColor& colour) {
  p.setPen(QPen(colour, 1.6));
  p.setBrush(Qt::NoBrush);
  const QRectF c = box.adjusted(4, 4, -4, -4);
  p.drawEllipse(c);
  QFont f = p.font();
  f.setPixelSize(int(c.height() * 0.7));
  f.setBold(true);
  p.setFont(f);
  p.drawText(c, Qt::AlignCenter, QStringLiteral("?"));
}

}  // namespace

QRectF xbModeIndicatorRect(XbMode mode, double innerWidth, double height) {
  const double half = (innerWidth - kSegment.gap) / 2;
  return QRectF(mode == XbMode::smart ? 0 : kSegment.gap + half, 0, half, height);
}

XbModeSegment::XbModeSegment(container::ProviderContainer& container, bool showHeader, std::function<void()> onHelp,
                             QWidget* parent)
    : QWidget(parent), _container(&container), _showHeader(showHeader), _onHelp(std::move(onHelp)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  std::tie(_theme, _providers) = detail::watchForHome(this, container, [this] { _refresh(); });
  _theme->refreshNow();
  _providers->refreshNow();
}

XbModeSegment::~XbModeSegment() {
  if (_ticking) XbShimmerTicker::instance().remove(this);
}

namespace {

double positionOf(XbMode mode) { return mode == XbMode::global ? 1.0 : 0.0; }

double slidePosition(double from, double to, double t) {
  return from + (to - from) * brisel::curves::kEaseInOutCubic.transform(std::clamp(t, 0.0, 1.0));
}

int indexOf(XbMode mode) { return mode == XbMode::global ? 1 : 0; }

// How far into a 240 ms change started at `start` the frame clock is (0 … 1).
double slideProgress(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(brisel::FrameClock::instance().now() - start) /
         std::chrono::duration<double>(XbModeSegment::kSlide);
}

}  // namespace

void XbModeSegment::_refresh() {
  const auto mode = XbModeAdapter::mode(*_providers);
  const bool guest = _providers->watch(authStateProvider) != AuthState::authenticated;
  // Repainted only for what it shows: signing in, for one, looks as signed out here.
  const bool changed = !_placed || mode != _mode || guest != _guest;
  if (mode.has_value() != _mode.has_value()) updateGeometry();
  const bool reduced = brisel::FrameClock::instance().reducedMotion();
  if (mode && _mode && *mode != *_mode && !reduced) {
    // From where the indicator is now, so that a quick second tap turns it back smoothly.
    const auto now = indicatorRect();
    const QRectF smart = pillRect(XbMode::smart), global = pillRect(XbMode::global);
    _slideFrom = now && global.left() > smart.left() ? (now->left() - smart.left()) / (global.left() - smart.left())
                                                      : positionOf(*_mode);
    _slideStart = brisel::FrameClock::instance().now();
  }
  if (_placed && mode != _mode) {
    // The labels change colour from where they stand now, also to and from direct mode.
    for (XbMode each : {XbMode::smart, XbMode::global}) _labelFrom[indexOf(each)] = _labelEmphasis(each);
    _labelStart = reduced ? std::nullopt : std::optional(brisel::FrameClock::instance().now());
  }
  _placed = true;
  _mode = mode;
  _guest = guest;
  _syncTicking();
  if (changed) update();
}

double XbModeSegment::_warningHeight() const {
  return _mode ? 0 : QFontMetricsF(controlFont(*_theme, kSegment.warning, 500)).height() + 8;
}
double XbModeSegment::_headerHeight() const {
  return _showHeader ? std::max(28.0, QFontMetricsF(controlFont(*_theme, 15, 600)).height()) + kSegment.headerGap : 0;
}

QRectF XbModeSegment::_track() const {
  return QRectF(0, _warningHeight() + _headerHeight(), width(), kSegment.trackHeight);
}

QRectF XbModeSegment::pillRect(XbMode mode) const {
  const QRectF track = _track();
  const QRectF inner = track.adjusted(kSegment.trackPadding, kSegment.trackPadding, -kSegment.trackPadding,
                                      -kSegment.trackPadding);
  return xbModeIndicatorRect(mode, inner.width(), inner.height()).translated(inner.topLeft());
}

bool XbModeSegment::isSliding() const {
  return _slideStart && brisel::FrameClock::instance().now() - *_slideStart < kSlide;
}

bool XbModeSegment::labelsChanging() const {
  return _labelStart && brisel::FrameClock::instance().now() - *_labelStart < kSlide;
}

double XbModeSegment::_labelEmphasis(XbMode mode) const {
  const double target = _mode == mode ? 1.0 : 0.0;
  if (!labelsChanging()) return target;
  return slidePosition(_labelFrom[indexOf(mode)], target, slideProgress(*_labelStart));
}

QColor XbModeSegment::labelColor(XbMode mode) const {
  const XbTokens& tokens = XbTokens::of(*_theme);
  const brisel::Color selected(
      detail::readableInk(brisel::Theme::colorSchemeOf(*_theme).primary, indicatorFill(*_theme)).rgba());
  return brisel::Color::lerp(tokens.textSecondary, selected, _labelEmphasis(mode)).toQColor();
}

std::optional<QRectF> XbModeSegment::indicatorRect() const {
  if (!_mode) return std::nullopt;
  if (!isSliding()) return pillRect(*_mode);
  const double at = slidePosition(_slideFrom, positionOf(*_mode), slideProgress(*_slideStart));
  const QRectF smart = pillRect(XbMode::smart), global = pillRect(XbMode::global);
  return smart.translated((global.left() - smart.left()) * at, 0);
}

void XbModeSegment::_syncTicking() {
  const bool tick = isVisible() && (isSliding() || labelsChanging());
  if (tick == _ticking) return;
  _ticking = tick;
  if (tick)
    XbShimmerTicker::instance().add(this);
  else
    XbShimmerTicker::instance().remove(this);
}

QRectF XbModeSegment::helpRect() const {
  if (!_showHeader) return {};
  return QRectF(width() - 28, _warningHeight(), 28, 28);
}

QSize XbModeSegment::sizeHint() const {
  return QSize(320, int(std::ceil(_warningHeight() + _headerHeight() + kSegment.trackHeight)));
}
QSize XbModeSegment::minimumSizeHint() const { return QSize(180, sizeHint().height()); }

void XbModeSegment::paintEvent(QPaintEvent*) {
  _syncTicking();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const XbTokens& tokens = XbTokens::of(*_theme);
  double y = 0;
  if (!_mode) {
    const QFont warning = controlFont(*_theme, kSegment.warning, 500);
    p.setFont(warning);
    p.setPen(tokens.warning.toQColor());
    p.drawText(QRectF(0, 0, width(), _warningHeight()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("模式状态异常，请选择智能或全局"));
    y += _warningHeight();
  }
  if (_showHeader) {
    p.setFont(controlFont(*_theme, 15, 600));
    p.setPen(tokens.textPrimary.toQColor());
    p.drawText(QRectF(0, y, width() - 32, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("代理模式"));
    paintHelp(p, helpRect(), tokens.textSecondary.toQColor());
  }
  const QRectF track = _track();
  // A guest's track is faded; the indicator and the labels stay readable.
  p.setOpacity(contentOpacity());
  p.setPen(Qt::NoPen);
  p.setBrush(tokens.muted.toQColor());
  p.drawRoundedRect(track, kSegment.radius, kSegment.radius);
  p.setOpacity(1.0);
  if (const auto indicator = indicatorRect()) {
    p.setBrush(QColor(0, 0, 0, 20));
    p.drawRoundedRect(indicator->translated(0, 1.5), kSegment.radius - 3, kSegment.radius - 3);
    p.setBrush(indicatorFill(*_theme).toQColor());
    p.drawRoundedRect(*indicator, kSegment.radius - 3, kSegment.radius - 3);
  }
  p.setOpacity(1.0);
  const QFont label = controlFont(*_theme, kSegment.label, 600);
  p.setFont(label);
  for (XbMode mode : {XbMode::smart, XbMode::global}) {
    p.setPen(labelColor(mode));
    p.drawText(pillRect(mode), Qt::AlignCenter,
               mode == XbMode::smart ? QStringLiteral("⚡ 智能") : QStringLiteral("🌐 全局"));
  }
}

void XbModeSegment::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const QPointF at = event->position();
  if (_showHeader && helpRect().contains(at)) {
    if (_onHelp) _onHelp();
    return;
  }
  // A guest still switches.
  for (XbMode mode : {XbMode::smart, XbMode::global})
    if (pillRect(mode).contains(at)) XbModeAdapter::setMode(*_container, mode);
}

// ---- takeover ----

XbTakeoverOptions::XbTakeoverOptions(container::ProviderContainer& container, bool tunAvailable, QWidget* parent)
    : QWidget(parent), _container(&container), _tunAvailable(tunAvailable) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _theme = new brisel::ScopeWatcher(this, [this] { update(); });
  _providers = new container::WidgetWatcher(this, container, [this] {
    _systemProxy = XbTakeoverAdapter::systemProxyEnabled(*_providers);
    _tun = XbTakeoverAdapter::tunEnabled(*_providers);
    _connected = XbConnectAdapter::isConnected(*_providers);
    update();
  });
  _theme->refreshNow();
  _providers->refreshNow();
}

QString XbTakeoverOptions::subtitle(Row row) const {
  if (row == Row::tun && !_tunAvailable) return QStringLiteral("需要管理员 / Root 权限");
  if (!value(row)) return QStringLiteral("已关闭");
  // Turned on with nothing connected, the setting waits for the connection.
  return _connected ? QStringLiteral("已开启") : QStringLiteral("已开启，连接后生效");
}

QRectF XbTakeoverOptions::_rowRect(Row row) const {
  return QRectF(0, row == Row::systemProxy ? 0 : kTakeover.rowHeight + 1, width(), kTakeover.rowHeight);
}

QRectF XbTakeoverOptions::switchRect(Row row) const {
  const QRectF r = _rowRect(row);
  return QRectF(r.right() - kTakeover.switchWidth, r.center().y() - kTakeover.switchHeight / 2, kTakeover.switchWidth,
                kTakeover.switchHeight);
}

QSize XbTakeoverOptions::sizeHint() const { return QSize(320, int(2 * kTakeover.rowHeight + 1)); }
QSize XbTakeoverOptions::minimumSizeHint() const { return QSize(200, sizeHint().height()); }

void XbTakeoverOptions::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const XbTokens& tokens = XbTokens::of(*_theme);
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_theme);
  const QFont title = controlFont(*_theme, 14, 600);
  const QFont sub = controlFont(*_theme, 12, 400);
  for (Row row : {Row::systemProxy, Row::tun}) {
    const QRectF r = _rowRect(row);
    const QRectF badge(r.left(), r.center().y() - kTakeover.badge / 2, kTakeover.badge, kTakeover.badge);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.primary.withOpacity(0.10).toQColor());
    p.drawRoundedRect(badge, 10, 10);
    p.setPen(QPen(scheme.primary.toQColor(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = badge.center();
    if (row == Row::systemProxy) {
      // Crossing arrows.
      p.drawLine(c + QPointF(-7, -4), c + QPointF(7, -4));
      p.drawLine(c + QPointF(7, -4), c + QPointF(4, -7));
      p.drawLine(c + QPointF(7, 4), c + QPointF(-7, 4));
      p.drawLine(c + QPointF(-7, 4), c + QPointF(-4, 7));
    } else {
      // A small network of three nodes.
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(c.x() - 3, c.y() - 8, 6, 5));
      p.drawRect(QRectF(c.x() - 9, c.y() + 3, 6, 5));
      p.drawRect(QRectF(c.x() + 3, c.y() + 3, 6, 5));
      p.drawLine(c + QPointF(0, -3), c + QPointF(0, 0));
      p.drawLine(c + QPointF(-6, 0), c + QPointF(6, 0));
      p.drawLine(c + QPointF(-6, 0), c + QPointF(-6, 3));
      p.drawLine(c + QPointF(6, 0), c + QPointF(6, 3));
    }
    const double x = badge.right() + 12;
    const double textWidth = switchRect(row).left() - 10 - x;
    const QFontMetricsF tm(title), sm(sub);
    const double block = tm.height() + 2 + sm.height();
    p.setFont(title);
    p.setPen(tokens.textPrimary.toQColor());
    const QString label = row == Row::systemProxy ? QStringLiteral("系统代理") : QStringLiteral("虚拟网卡 (TUN)");
    p.drawText(QPointF(x, r.center().y() - block / 2 + tm.ascent()), tm.elidedText(label, Qt::ElideRight, textWidth));
    p.setFont(sub);
    p.setPen(row == Row::tun && !_tunAvailable ? tokens.warning.toQColor() : tokens.textSecondary.toQColor());
    p.drawText(QPointF(x, r.center().y() - block / 2 + tm.height() + 2 + sm.ascent()),
               sm.elidedText(subtitle(row), Qt::ElideRight, textWidth));
    // The switch.
    const QRectF s = switchRect(row);
    const bool on = value(row);
    const double knob = s.height() - 6;
    const QRectF knobRect(on ? s.right() - 3 - knob : s.left() + 3, s.top() + 3, knob, knob);
    if (actionable(row)) {
      p.setPen(Qt::NoPen);
      p.setBrush(on ? scheme.primary.toQColor() : tokens.border.toQColor());
      p.drawRoundedRect(s, s.height() / 2, s.height() / 2);
      p.setBrush(Qt::white);
      p.drawEllipse(knobRect);
    } else {
      // A switch that cannot turn on is an outline and its knob, in a grey that still stands
      // out from the card: the faded grey fill was all but invisible on it.
      const QColor ink = html::ensureShapeColor(tokens.border.toQColor(), tokens.card.toQColor());
      p.setPen(QPen(ink, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(s.adjusted(0.75, 0.75, -0.75, -0.75), s.height() / 2 - 0.75, s.height() / 2 - 0.75);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawEllipse(knobRect);
    }
    if (row == Row::systemProxy) {
      p.setPen(QPen(tokens.divider.toQColor(), 1));
      p.drawLine(QPointF(x, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
    }
  }
}

void XbTakeoverOptions::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  for (Row row : {Row::systemProxy, Row::tun}) {
    if (!_rowRect(row).contains(event->position()) || !actionable(row)) continue;
    if (row == Row::systemProxy)
      XbTakeoverAdapter::setSystemProxy(*_container, !_systemProxy);
    else
      XbTakeoverAdapter::setTun(*_container, !_tun);
  }
}

}  // namespace korvel::xboard
