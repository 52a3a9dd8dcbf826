#include "brisel_ui/controls/segmented_control.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/navigation/navigation_geometry.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace {

constexpr auto kSlide = std::chrono::milliseconds(250);
constexpr auto kLabelChange = std::chrono::milliseconds(200);
constexpr double kPadding = 4;
constexpr CornerRadii kStadium = CornerRadii::circular(1000);

}  // namespace

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent),
      _tickers(new WidgetTickerProvider(this)),
      _watcher(new ScopeWatcher(this, [this] { update(); })),
      _slide(std::make_unique<AnimationController>(*_tickers, kSlide, 1)),
      _labels(std::make_unique<AnimationController>(*_tickers, kLabelChange, 1)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _listeners.push_back(_slide->addListener([this] { update(); }));
  _listeners.push_back(_labels->addListener([this] { update(); }));
  _watcher->refreshNow();
}

SegmentedControl::~SegmentedControl() = default;

void SegmentedControl::setSegments(std::vector<Segment> segments) {
  for (PressRegion* r : _regions) {
    r->hide();
    r->deleteLater();
  }
  _regions.clear();
  _segments = std::move(segments);
  for (std::size_t i = 0; i < _segments.size(); ++i) {
    auto* region = new PressRegion(this);
    region->setShape(kStadium);
    region->setFocusable(true);
    region->setOverlay(PressRegion::StateOverlay{.hover = false, .press = true});
    region->setAccessibleName(_segments[i].label);
    region->show();
    _regions.push_back(region);
  }
  const int k = selectedIndex();
  _from = _to = segmentedThumbAlignment(std::max(k, 0), int(_segments.size()));
  _slide->setValue(1);
  _emphasisFrom.assign(_segments.size(), 0);
  _labels->setValue(1);
  refreshRegions();
  relayout();
}

int SegmentedControl::selectedIndex() const {
  for (std::size_t i = 0; i < _segments.size(); ++i) {
    if (_segments[i].value == _value) return int(i);
  }
  return -1;
}

void SegmentedControl::setValue(const QString& value) {
  if (value == _value) return;
  const int before = selectedIndex();
  // Label emphasis starts from where it is now.
  for (std::size_t i = 0; i < _emphasisFrom.size(); ++i) {
    const double target = int(i) == before ? 1 : 0;
    _emphasisFrom[i] = _emphasisFrom[i] + (target - _emphasisFrom[i]) * _labels->value();
  }
  _value = value;
  const int k = selectedIndex();
  if (k >= 0) {
    _from = thumbAlignment();
    _to = segmentedThumbAlignment(k, int(_segments.size()));
    if (before < 0) _from = _to;
    _slide->setValue(0);
    if (isVisible()) _slide->animateTo(1, motionDurationOf(kSlide), curves::kEaseOutCubic);
    else _slide->setValue(1);
  }
  _labels->setValue(0);
  // Unseen, the control shows its new state at once.
  if (isVisible()) _labels->animateTo(1, motionDurationOf(kLabelChange));
  else _labels->setValue(1);
  refreshRegions();
  update();
}

double SegmentedControl::thumbAlignment() const { return _from + (_to - _from) * _slide->value(); }

QRectF SegmentedControl::thumbRect() const {
  const int n = int(_segments.size());
  if (selectedIndex() < 0 || n == 0) return {};
  const QRectF inner = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
  const double w = inner.width() / n;
  double x = thumbAlignment();
  if (layoutDirection() == Qt::RightToLeft) x = -x;
  return {inner.left() + (inner.width() - w) * (x + 1) / 2, inner.top(), w, inner.height()};
}

QSize SegmentedControl::sizeHint() const { return {int(120 * std::max<std::size_t>(_segments.size(), 1)), int(kHeight)}; }

void SegmentedControl::refreshRegions() {
  const int k = selectedIndex();
  for (std::size_t i = 0; i < _regions.size(); ++i) {
    if (int(i) == k) {
      _regions[i]->setOnPressed(nullptr);
    } else {
      const QString value = _segments[i].value;
      _regions[i]->setOnPressed([this, value] {
        if (_onChanged) _onChanged(value);
      });
    }
  }
}

void SegmentedControl::paintEvent(QPaintEvent*) {
  const ThemeData& theme = Theme::of(*_watcher);
  const ColorScheme& scheme = theme.colorScheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(scheme.surfaceForLevel(nestedSurfaceLevelOf(*_watcher)).toQColor());
  p.drawPath(roundedSuperellipsePath(rect(), kStadium));
  const int k = selectedIndex();
  if (k >= 0) {
    p.setBrush(scheme.primary.toQColor());
    p.drawPath(roundedSuperellipsePath(thumbRect(), kStadium));
  }
  const TextStyle plain = applyAppTextStyle(AppTextStyle::subheadline, theme.bodyTextStyle());
  const TextStyle strong = applyAppTextStyle(AppTextStyle::subheadline, theme.bodyTextStyle(), true);
  for (std::size_t i = 0; i < _regions.size(); ++i) {
    const double target = int(i) == k ? 1 : 0;
    const double e = _emphasisFrom[i] + (target - _emphasisFrom[i]) * _labels->value();
    const QFont font = (e >= 0.5 ? strong : plain).toFont();
    p.setFont(font);
    p.setPen(Color::lerp(scheme.onSurfaceVariant, scheme.onPrimary, e).toQColor());
    const QRectF box = QRectF(_regions[i]->geometry()).adjusted(8, 0, -8, 0);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(font).elidedText(_segments[i].label, Qt::ElideRight, box.width()));
  }
}

void SegmentedControl::resizeEvent(QResizeEvent*) { relayout(); }

void SegmentedControl::relayout() {
  const int n = int(_regions.size());
  if (n == 0) return;
  const QRectF inner = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
  const double w = inner.width() / n;
  for (int i = 0; i < n; ++i) {
    const int slot = layoutDirection() == Qt::RightToLeft ? n - 1 - i : i;
    _regions[i]->setGeometry(QRectF(inner.left() + slot * w, inner.top(), w, inner.height()).toRect());
  }
}

}  // namespace brisel
