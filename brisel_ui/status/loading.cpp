#include "brisel_ui/status/loading.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/paint/loading_paint.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/core/view_scope.h"

namespace brisel {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr double kArcSide = 24;
constexpr double kRelayShare = 0.8;
constexpr int kBarHeight = 3;
constexpr int kLinearMinHeight = 4;

// The widgets whose tickers ran in one frame of a clock, painted together when the frame ends.
struct FramePaints {
  const FrameClock* clock;
  std::uint64_t frame;
  std::vector<QPointer<QWidget>> widgets;
};

// Paints within the frame rather than leaving it to the update request, which the event loop
// delivers in a turn of its own: one more turn each frame for as long as an indicator shows.
// The widgets of a frame are marked after every ticker of it, and each window then takes the
// one update request that marking posted at once, so that a frame costs a window one update.
void paintAtFrameEnd(FrameClock& frames, QWidget* widget) {
  static std::weak_ptr<FramePaints> current;
  std::shared_ptr<FramePaints> paints = current.lock();
  if (!paints || paints->clock != &frames || paints->frame != frames.frameCount()) {
    paints = std::make_shared<FramePaints>(FramePaints{&frames, frames.frameCount(), {}});
    current = paints;
    frames.addPassivePostFrameCallback([paints] {
      std::vector<QPointer<QWidget>> windows;
      for (const QPointer<QWidget>& w : paints->widgets) {
        if (!w || !w->isVisible()) continue;
        // Marked as an update marks it, so that what keeps a picture of it (an effect) draws
        // it anew; what is scrolled or clipped away of it paints nothing.
        w->update();
        QWidget* window = w->window();
        if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.emplace_back(window);
      }
      // Painting here, rather than with a repaint beside the marks, leaves no request of the
      // marks behind for a later turn.
      for (const QPointer<QWidget>& window : windows)
        if (window) QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    });
  }
  paints->widgets.emplace_back(widget);
}

// A ticker that repaints its widget every frame it runs.
std::unique_ptr<Ticker> repaintTicker(WidgetTickerProvider& tickers, QWidget* widget) {
  FrameClock* frames = &FrameClock::instance();
  return tickers.createTicker([frames, widget](TickerDuration) { paintAtFrameEnd(*frames, widget); });
}

}  // namespace

// ---- activity indicator ----

ActivityIndicator::ActivityIndicator(Options options, QWidget* parent)
    : QWidget(parent),
      _options(options),
      _frames(&FrameClock::instance()),
      _createdAt(_frames->now()),
      _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  auto* tickers = new WidgetTickerProvider(this, WidgetTickerProvider::Kind::single, *_frames);
  _ticker = repaintTicker(*tickers, this);
  _ticker->start();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(QString());
  _watcher->refreshNow();
}

ActivityIndicator::~ActivityIndicator() { _ticker.reset(); }

void ActivityIndicator::refresh() {
  _theme = Theme::dataOf(*_watcher);
  AnimationController* presence = _options.relay ? ActivityPresence::animationOf(*_watcher) : nullptr;
  if (presence != _presence) {
    _presence = presence;
    _presenceListener = presence ? presence->addListener([this] { update(); }) : korvel::Subscription();
  }
  if (_options.relay) updateGeometry();
  update();
}

QSize ActivityIndicator::sizeHint() const {
  if (_options.relay) {
    const int side = int(std::lround(kRelayShare * loading::statusArtSize(ViewScope::heightOf(*_watcher))));
    return {side, side};
  }
  const int side = int(std::lround(_options.size.value_or(kArcSide)));
  return {side, side};
}

double ActivityIndicator::progress() const {
  return _frames->phaseOf(microseconds(_options.relay ? loading::kRelayPeriodUs : loading::kArcPeriodUs));
}

double ActivityIndicator::rise() const {
  if (_frames->reducedMotion() || _risen) return 1;
  const double elapsedMs = std::chrono::duration<double, std::milli>(_frames->now() - _createdAt).count();
  const double value = loading::riseAt(elapsedMs);
  // Once risen it stays so, whatever the clock does later.
  if (value >= 1) _risen = true;
  return value;
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const Color color = _options.color.value_or(_theme->colorScheme().primary);
  const bool reduced = _frames->reducedMotion();
  if (_options.relay) {
    loading::paintRelay(painter, size(), progress(), rise(), _presence ? _presence->value() : 1.0, color, reduced);
  } else {
    loading::paintArc(painter, size(), progress(), color, reduced);
  }
}

// ---- loading bar ----

LoadingBar::LoadingBar(bool active, QWidget* parent)
    : QWidget(parent),
      _active(active),
      _frames(&FrameClock::instance()),
      _loopStart(_frames->now()),
      _watcher(new ScopeWatcher(this, [this] {
        _color = Theme::colorSchemeOf(*_watcher).primary;
        update();
      })) {
  _tickers = new WidgetTickerProvider(this, WidgetTickerProvider::Kind::multiple, *_frames);
  _presence = std::make_unique<AnimationController>(*_tickers, milliseconds(200), active ? 1.0 : 0.0);
  _presence->setReverseDuration(milliseconds(240));
  _height = std::make_unique<CurvedAnimation>(*_presence, curves::kEaseOutCubic, &curves::kEaseInOut);
  _loopTicker = repaintTicker(*_tickers, this);
  _presenceListener = _presence->addListener([this] { update(); });
  _presenceStatus = _presence->addStatusListener([this](AnimationStatus status) {
    if (status != AnimationStatus::dismissed) return;
    // Gone: the sweep stops and the bar takes no more space.
    if (_loopTicker->isActive()) _loopTicker->stop();
    updateGeometry();
    update();
  });
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (active) {
    _loopTicker->start();
    _looping = true;
  }
  _watcher->refreshNow();
}

LoadingBar::~LoadingBar() {
  _presenceStatus = {};
  _presenceListener = {};
  _height.reset();
  _presence.reset();
  _loopTicker.reset();
}

void LoadingBar::setActive(bool active) {
  if (active == _active) return;
  _active = active;
  if (active) {
    _loopStart = _frames->now();
    _looping = true;
    if (_loopTicker->isActive()) _loopTicker->stop();
    _loopTicker->start();
    _presence->forward();
    updateGeometry();
  } else {
    _presence->reverse();
  }
  update();
}

double LoadingBar::heightFactor() const { return _height->value(); }

bool LoadingBar::isShowing() const { return _active || _presence->status() != AnimationStatus::dismissed; }

double LoadingBar::loop() const {
  const auto since = std::chrono::duration_cast<microseconds>(_frames->now() - _loopStart).count();
  const auto period = loading::kBarLoopPeriodUs;
  return double(((since % period) + period) % period) / double(period);
}

QSize LoadingBar::sizeHint() const { return isShowing() ? QSize(0, kBarHeight) : QSize(0, 0); }

void LoadingBar::paintEvent(QPaintEvent*) {
  if (!isShowing()) return;
  QPainter painter(this);
  loading::paintLoadingBar(painter, QSizeF(width(), kBarHeight), heightFactor(), loop(), _color,
                           _frames->reducedMotion());
}

// ---- linear progress ----

LinearProgressIndicator::LinearProgressIndicator(std::optional<double> value, std::optional<Color> trackColor,
                                                 QWidget* parent)
    : QWidget(parent),
      _value(value),
      _trackColor(trackColor),
      _frames(&FrameClock::instance()),
      _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        syncSweep();
        update();
      })) {
  auto* tickers = new WidgetTickerProvider(this, WidgetTickerProvider::Kind::single, *_frames);
  _ticker = repaintTicker(*tickers, this);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  syncSweep();
  _watcher->refreshNow();
}

LinearProgressIndicator::~LinearProgressIndicator() { _ticker.reset(); }

void LinearProgressIndicator::setValue(std::optional<double> value) {
  if (value == _value) return;
  _value = value;
  syncSweep();
  update();
}

void LinearProgressIndicator::syncSweep() {
  // Under reduced motion the sweep stands still: it needs no frames. Read again whenever the
  // bar is refreshed or shown, as the skeletons do.
  const bool sweeps = !_value && !_frames->reducedMotion();
  if (sweeps && !_ticker->isActive()) _ticker->start();
  else if (!sweeps && _ticker->isActive()) _ticker->stop();
  setAccessibleDescription(semanticsValue());
}

void LinearProgressIndicator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  syncSweep();
}

void LinearProgressIndicator::setTrackColor(std::optional<Color> color) {
  if (_trackColor == color) return;
  _trackColor = color;
  update();
}

bool LinearProgressIndicator::isSweeping() const { return _ticker->isActive(); }

QString LinearProgressIndicator::semanticsValue() const {
  return _value ? loading::progressSemanticsValue(*_value) : QString();
}

QSize LinearProgressIndicator::sizeHint() const { return {0, kLinearMinHeight}; }
QSize LinearProgressIndicator::minimumSizeHint() const { return {0, kLinearMinHeight}; }

void LinearProgressIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ColorScheme& scheme = _theme->colorScheme();
  // Under reduced motion the sweep stands still, as the skeletons do, at a phase that shows it.
  constexpr double kStillSweep = 0.3;
  const double sweep = _frames->reducedMotion() ? kStillSweep : _frames->phaseOf(microseconds(loading::kLinearPeriodUs));
  loading::paintLinearProgress(painter, size(), _trackColor.value_or(scheme.secondaryContainer), scheme.primary, _value,
                               sweep, layoutDirection() == Qt::RightToLeft);
}

// ---- skeletons ----

SkeletonPill::SkeletonPill(double width, double height, QWidget* parent)
    : QWidget(parent),
      _width(width),
      _height(height),
      _frames(&FrameClock::instance()),
      _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  auto* tickers = new WidgetTickerProvider(this, WidgetTickerProvider::Kind::single, *_frames);
  _ticker = repaintTicker(*tickers, this);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(QString());
  _watcher->refreshNow();
}

SkeletonPill::~SkeletonPill() { _ticker.reset(); }

void SkeletonPill::refresh() {
  _color = Theme::colorSchemeOf(*_watcher).surfaceContainerHighest;
  // Reduced motion is read again whenever the pill is refreshed or shown.
  const bool still = _frames->reducedMotion();
  if (still && _ticker->isActive()) _ticker->stop();
  else if (!still && !_ticker->isActive()) _ticker->start();
  update();
}

void SkeletonPill::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

double SkeletonPill::opacity() const {
  if (_frames->reducedMotion()) return 1;
  return loading::skeletonPulse(_frames->phaseOf(microseconds(loading::kSkeletonPeriodUs)));
}

bool SkeletonPill::isPulsing() const { return _ticker->isActive(); }

QSize SkeletonPill::sizeHint() const {
  return {std::isfinite(_width) ? int(std::lround(_width)) : 0, int(std::lround(_height))};
}

void SkeletonPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity());
  const QRectF area(rect());
  painter.fillPath(roundedSuperellipsePath(area, std::min(area.width(), area.height()) / 2), _color.toQColor());
}

SkeletonText::SkeletonText(double width, AppTextStyle style, QWidget* parent)
    : QWidget(parent),
      _width(width),
      _style(style),
      _pill(new SkeletonPill(width, 14, this)),
      _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  setAccessibleName(QString());
  _watcher->refreshNow();
}

void SkeletonText::refresh() {
  const TextStyle style = resolveAppTextStyle(_style, Theme::of(*_watcher));
  _fontSize = style.fontSize;
  _lineHeight = style.lineHeight().value_or(style.fontSize * 1.2);
  updateGeometry();
  resizeEvent(nullptr);
}

QSize SkeletonText::sizeHint() const { return {int(std::lround(_width)), int(std::ceil(_lineHeight))}; }

void SkeletonText::resizeEvent(QResizeEvent*) {
  const double pillHeight = std::min<double>(_fontSize, height());
  _pill->setGeometry(QRectF(0, (height() - pillHeight) / 2, width(), pillHeight).toRect());
}

}  // namespace brisel
