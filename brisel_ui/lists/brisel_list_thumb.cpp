#include "brisel_ui/lists/brisel_list_thumb.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "brisel_ui/lists/follow_end.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/overlays/sheet_scroll.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {
namespace {

constexpr auto kEmphasisDuration = std::chrono::milliseconds(120);
constexpr auto kFadeDuration = std::chrono::milliseconds(250);
constexpr auto kTimeToFade = std::chrono::milliseconds(1200);
constexpr double kThumbCrossMargin = 2;

}  // namespace

namespace detail {

ScrollThumb::ScrollThumb(ThumbScrollSource& source, QWidget* parent)
    : QWidget(parent), _source(source), _tickers(new WidgetTickerProvider(this)),
      _emphasis(*_tickers, kEmphasisDuration), _presence(*_tickers, kFadeDuration, 0),
      _sheetPresence(*_tickers, kFadeDuration, 1) {
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  _emphasisListener = _emphasis.addListener([this] { update(); });
  _presenceListener = _presence.addListener([this] {
    syncInteractive();
    update();
  });
  _sheetPresenceListener = _sheetPresence.addListener([this] {
    syncInteractive();
    update();
  });
  syncInteractive();
}

void ScrollThumb::setAlwaysVisible(bool visible) {
  _alwaysVisible = visible;
  if (visible) {
    _presence.setValue(1);
  } else {
    startFadeTimer();
  }
  syncInteractive();
}

ScrollThumb::~ScrollThumb() { qApp->removeEventFilter(this); }

void ScrollThumb::showEvent(QShowEvent*) { qApp->installEventFilter(this); }

void ScrollThumb::hideEvent(QHideEvent*) { qApp->removeEventFilter(this); }

bool ScrollThumb::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseMove && type != QEvent::Leave) return false;
  QWidget* area = parentWidget();
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!area || !widget || !isVisible() || (widget != area && !area->isAncestorOf(widget))) return false;
  if (type == QEvent::Leave) {
    if (widget == area && !_dragging && _hovered) setHovered(false);
    return false;
  }
  const auto* move = static_cast<QMouseEvent*>(event);
  if (move->buttons() != Qt::NoButton || _dragging) return false;
  // Enter and leave of the thumb itself do not come while it lets the pointer through.
  const bool over = rect().contains(mapFromGlobal(move->globalPosition()).toPoint());
  // Every move over the strip brings the thumb back; moving off it lets it fade.
  if (over && !_hiddenBySheet) setHovered(true);
  else if (!over && _hovered) setHovered(false);
  return false;
}

// A thumb that only begins to fade in is not drawn yet: a press in that same moment goes on.
bool ScrollThumb::shown() const {
  return _dragging || (!_hiddenBySheet && (_alwaysVisible || _presence.value() > 0));
}

void ScrollThumb::startFadeTimer() {
  _fadeTimer = FrameClock::instance().clock().startTimer(kTimeToFade, [this] {
    _fadeTimer = {};
    if (!_alwaysVisible && !_dragging) _presence.reverse();
  });
}

void ScrollThumb::syncInteractive() {
  // A thumb that is not drawn takes no press: the content beneath gets it.
  const bool transparent = !shown();
  if (testAttribute(Qt::WA_TransparentForMouseEvents) == transparent) return;
  setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
}

void ScrollThumb::bindSheet(ScrollController* sheet) {
  if (sheet == _sheet) return;
  releaseSheet();
  _sheetListener = {};
  _sheet = sheet;
  if (sheet) _sheetListener = sheet->addExpandedListener([this](bool) { syncSheet(); });
  _hiddenBySheet = hiddenBySheet();
  _sheetPresence.setValue(_hiddenBySheet ? 0 : 1);
  syncInteractive();
}

double ScrollThumb::thumbCentre() const { return thumbGeometry(_metrics, insetTop, insetBottom, height()).centre; }

void ScrollThumb::sourceChanged() {
  const ScrollbarMetrics metrics = _source.thumbMetrics();
  // A scroll shows the thumb; it fades once the content rests.
  if (metrics.pixels != _metrics.pixels && !_alwaysVisible) {
    _presence.forward();
    startFadeTimer();
    syncInteractive();
  }
  _metrics = metrics;
  update();
}

void ScrollThumb::setColorScheme(const ColorScheme* scheme) {
  _scheme = scheme;
  update();
}

void ScrollThumb::paintEvent(QPaintEvent*) {
  if (!_scheme || _metrics.maxScrollExtent <= _metrics.minScrollExtent) return;
  const double e = curves::kEaseOut.transform(_emphasis.value());
  const ThumbGeometry thumb = thumbGeometry(_metrics, insetTop, insetBottom, height());
  const double thickness = thumbThickness(e);
  const QRectF r(width() - kThumbCrossMargin - thickness, thumb.centre - thumb.length / 2, thickness, thumb.length);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(thumbColor(*_scheme, e, _presence.value() * _sheetPresence.value()).toQColor());
  p.drawRoundedRect(r, thickness / 2, thickness / 2);
}

void ScrollThumb::enterEvent(QEnterEvent*) { setHovered(true); }

void ScrollThumb::leaveEvent(QEvent*) { setHovered(false); }

void ScrollThumb::mousePressEvent(QMouseEvent* event) {
  // A hidden bar cannot be grabbed: the press goes on (to the sheet, or the content beneath).
  if (!shown()) return event->ignore();
  const ThumbGeometry thumb = thumbGeometry(_metrics, insetTop, insetBottom, height());
  const double y = event->position().y();
  _dragging = true;
  // A press on the track jumps the thumb's centre there; a press on the thumb holds its grip.
  _grip = std::abs(y - thumb.centre) <= thumb.length / 2 ? y - thumb.centre : 0;
  _dragStart = _lastPointer = _lastEffective = event->position();
  _scrubSpeed = 1;
  if (_sheet) _sheet->setHeldByScrollbar(true);
  updateEmphasis();
  if (onScrub) onScrub(1.0);
  _source.thumbScrollTo(pixelsForThumbCentre(_metrics, insetTop, insetBottom, height(), y - _grip));
}

void ScrollThumb::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragging) return;
  // Moving sideways away from the bar slows the drag down on touch platforms.
  const QPointF p = event->position();
  const double factor = scrubFactor(platform, std::abs(p.x() - _dragStart.x()));
  const QPointF effective(p.x(), _lastEffective.y() + (p.y() - _lastPointer.y()) * factor);
  _lastPointer = p;
  _lastEffective = effective;
  if (factor != _scrubSpeed) {
    _scrubSpeed = factor;
    if (onScrub) onScrub(factor);
  }
  _source.thumbScrollTo(pixelsForThumbCentre(_metrics, insetTop, insetBottom, height(), effective.y() - _grip));
}

void ScrollThumb::mouseReleaseEvent(QMouseEvent*) {
  if (!_dragging) return;
  _dragging = false;
  _scrubSpeed = 1;
  updateEmphasis();
  releaseSheet();
  if (onScrub) onScrub(std::nullopt);
  syncSheet();
  // It fades after the drag even under a resting pointer; the next move over it brings it back.
  if (!_alwaysVisible) startFadeTimer();
  syncInteractive();
}

void ScrollThumb::setHovered(bool hovered) {
  const bool changed = hovered != _hovered;
  _hovered = hovered;
  if (hovered) {
    _fadeTimer = {};
    _presence.forward();
  } else if (changed && !_alwaysVisible) {
    startFadeTimer();
  }
  if (changed) updateEmphasis();
}

// A controller that outlived its sheet hides nothing.
bool ScrollThumb::hiddenBySheet() const { return !_dragging && _sheet && _sheet->bound() && !_sheet->expanded(); }

void ScrollThumb::releaseSheet() {
  if (_sheet) _sheet->setHeldByScrollbar(false);
}

void ScrollThumb::syncSheet() {
  const bool hidden = hiddenBySheet();
  if (hidden == _hiddenBySheet) return;
  _hiddenBySheet = hidden;
  if (hidden)
    _sheetPresence.reverse();
  else
    _sheetPresence.forward();
  syncInteractive();
}

void ScrollThumb::updateEmphasis() {
  if (_hovered || _dragging)
    _emphasis.forward();
  else
    _emphasis.reverse();
}

ScrubPill::ScrubPill(QWidget* parent)
    : QObject(parent), _pill(new ScrollbarHintPill(QString(), std::nullopt, parent)),
      _tickers(new WidgetTickerProvider(_pill)), _opacity(*_tickers, kFadeDuration) {
  _pill->hide();
  _pill->setAttribute(Qt::WA_TransparentForMouseEvents);
  _pill->setOpacity(0);
  _opacityListener = _opacity.addListener([this] { _pill->setOpacity(_opacity.value()); });
  _opacityStatus = _opacity.addStatusListener([this](AnimationStatus status) {
    if (status == AnimationStatus::dismissed) _pill->hide();
  });
}

void ScrubPill::scrubbing(std::optional<double> speed) {
  _hideTimer = {};
  if (!speed) {
    _active = false;
    _hideTimer = FrameClock::instance().clock().startTimer(kHideDelay, [this] {
      _hideTimer = {};
      _opacity.reverse();
    });
    return;
  }
  _active = true;
  // The rate shows only while the thumb moves slower than the pointer.
  _pill->setRate(*speed < 1 ? speed : std::nullopt);
}

void ScrubPill::place(const std::optional<QString>& label, double thumbCentre, QSizeF area, double bottomInset,
                      TargetPlatform platform) {
  if (!label) {
    _pill->hide();
    return;
  }
  _pill->setLabel(*label);
  const QSize size = _pill->sizeHint();
  const double centre = scrubPillCentre(thumbCentre, size.height(), area.height(), bottomInset);
  const double right = area.width() - scrubHintOffset(platform);
  _pill->setGeometry(int(right) - size.width(), int(std::lround(centre - size.height() / 2.0)), size.width(),
                     size.height());
  reveal();
}

void ScrubPill::reveal() {
  if (_active) {
    _pill->show();
    _pill->raise();
    _opacity.forward();
  }
}

bool ScrubPill::shown() const { return _pill->isVisible(); }

}  // namespace detail
}  // namespace brisel
