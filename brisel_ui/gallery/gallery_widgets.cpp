#include "brisel_ui/gallery/gallery_widgets.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <QTimer>
#include <algorithm>

#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/shapes/guarded_shape.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

constexpr double kCellRadius = 14;
constexpr double kRingWidth = 2;

// The keyboard focus ring: 2 px of the primary colour just inside the outline.
void paintFocusRing(QWidget& widget, double radius, Color color) {
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color.toQColor(), kRingWidth));
  painter.setBrush(Qt::NoBrush);
  const double inset = kRingWidth / 2;
  painter.drawPath(guardedShapePath([&] {
    return roundedSuperellipsePath(QRectF(widget.rect()).adjusted(inset, inset, -inset, -inset), radius - inset);
  }));
}

bool showsFocusRing(const PressRegion& region) {
  return region.states().focused && FocusMovedByKey::instance().active();
}

}  // namespace

ThemedCanvas::ThemedCanvas(QWidget* parent)
    : QWidget(parent), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        update();
      })) {
  _watcher->refreshNow();
}

void ThemedCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter);
}

void settleFrames(int limitMs) {
  constexpr std::uint64_t kEnoughFrames = 8;
  FrameClock& clock = FrameClock::instance();
  const std::uint64_t first = clock.frameCount();
  const QDeadlineTimer deadline(limitMs, Qt::PreciseTimer);
  const auto waiting = [&] {
    return clock.isFrameScheduled() && clock.frameCount() - first < kEnoughFrames && !deadline.hasExpired();
  };
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Between frames it sleeps until the next event rather than polling for it. The timer ends the
  // wait at the deadline, for a clock whose frames do not come in real time.
  QTimer end;
  end.setSingleShot(true);
  end.setTimerType(Qt::PreciseTimer);
  while (waiting()) {
    if (!end.isActive()) end.start(std::max<qint64>(1, deadline.remainingTime()));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

Color onSurface(const ColorScheme& scheme) { return scheme.onSurface; }

Color onSurfaceVariant(const ColorScheme& scheme) { return scheme.onSurfaceVariant; }

void fillRounded(QPainter& painter, const QRectF& rect, double radius, Color color) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  painter.fillPath(path, color.toQColor());
}

void drawText(QPainter& painter, const QRectF& rect, const QString& text, const TextStyle& style, Color color,
              Qt::Alignment alignment) {
  painter.save();
  painter.setFont(style.toFont());
  painter.setPen(color.toQColor());
  QTextOption option(alignment);
  option.setWrapMode(QTextOption::WordWrap);
  // Text that would wrap past the rect's height is cut with an ellipsis on one line instead.
  const QFontMetricsF metrics(painter.font());
  const QRectF needed = metrics.boundingRect(rect, int(alignment) | Qt::TextWordWrap, text);
  if (needed.height() > rect.height() + 0.5 || needed.width() > rect.width() + 0.5) {
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(rect, metrics.elidedText(text, Qt::ElideRight, rect.width()), option);
    return painter.restore();
  }
  painter.drawText(rect, text, option);
  painter.restore();
}

Label::Label(QString text, AppTextStyle style, ColorRole role, QWidget* parent, Qt::Alignment alignment)
    : QWidget(parent),
      _text(std::move(text)),
      _style(style),
      _role(role),
      _alignment(alignment),
      _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        update();
      })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
}

void Label::setText(const QString& text) {
  if (_text == text) return;
  _text = text;
  update();
}

void Label::setRole(ColorRole role) {
  _role = role;
  update();
}

void Label::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  drawText(painter, QRectF(rect()), _text, resolveAppTextStyle(_style, *_theme), _role(_theme->colorScheme()),
           _alignment);
}

Chip::Chip(const QString& text, QWidget* parent)
    : PressRegion(parent),
      _label(new Label(text, AppTextStyle::subheadline, &onSurface)),
      _watcher(new ScopeWatcher(this, [this] { refreshColors(); })) {
  setShape(CornerRadii::circular(1000));
  setOverlay(kHoverAndPress);
  setFocusable(true);
  setChild(_label);
  _keyboard = FocusMovedByKey::instance().addListener([this] { update(); });
  _watcher->refreshNow();
}

void Chip::paintEvent(QPaintEvent* event) {
  PressRegion::paintEvent(event);
  // The focus overlay alone hardly shows on the chip's fill; keyboard focus gets a ring.
  if (showsFocusRing(*this)) paintFocusRing(*this, height() / 2.0, _ring);
}

void Chip::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  _watcher->refreshNow();
}

void Chip::refreshColors() {
  const ColorScheme& scheme = Theme::colorSchemeOf(*_watcher);
  setColor(_selected ? scheme.secondaryContainer : scheme.surfaceContainerHighest);
  _ring = scheme.primary;
  update();
  _label->setRole(_selected ? ColorRole([](const ColorScheme& s) { return s.onSecondaryContainer; })
                            : ColorRole(&onSurface));
}

FocusCell::FocusCell(const QString& text, QWidget* parent)
    : PressRegion(parent), _watcher(new ScopeWatcher(this, [this] { refreshColors(); })) {
  setShape(CornerRadii::circular(kCellRadius));
  setOverlay(kHoverAndPress);
  setFocusable(true);
  setChild(new Label(text, AppTextStyle::footnote, &onSurfaceVariant));
  _keyboard = FocusMovedByKey::instance().addListener([this] { update(); });
  _watcher->refreshNow();
}

void FocusCell::refreshColors() {
  const ColorScheme& scheme = Theme::colorSchemeOf(*_watcher);
  setColor(scheme.surfaceContainerHighest);
  _ring = scheme.primary;
  update();
}

void FocusCell::paintEvent(QPaintEvent* event) {
  PressRegion::paintEvent(event);
  if (showsFocusRing(*this)) paintFocusRing(*this, kCellRadius, _ring);
}

}  // namespace brisel::gallery
