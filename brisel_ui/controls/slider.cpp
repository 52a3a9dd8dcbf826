#include "brisel_ui/controls/slider.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/controls/overhang_layer.h"

namespace brisel {

namespace {

struct SliderStyle {
  double gappedHeight = 44;
  double otherHeight = 28;
  double gappedInset = 2;
  double otherInset = 14;
  double minWidth = 96;
  std::chrono::milliseconds activation{100};
  // The bubble, above the slider's own box.
  double bubbleTop = -42;
  double bubbleBottom = -10;
  double bubblePadding = 8;
  double bubbleRadius = 16;
};
constexpr SliderStyle kSliderStyle;

struct GappedStyle {
  double band = 16;
  double thumbRest = 4;
  double gap = 6;
  double outerRadius = 8;
  double innerRadius = 2;
  double tickRadius = 2;
  double tickClearance = 2;
  double thumbHeight = 44;
};
constexpr GappedStyle kGapped;

class GappedSliderShape final : public SliderShape {
 public:
  explicit GappedSliderShape(const ColorScheme& scheme) : _scheme(scheme) {}

  void paint(QPainter& painter, QSizeF size, std::optional<int> divisions, bool enabled, Qt::LayoutDirection direction,
             double a, double f) const override {
    const bool ltr = direction != Qt::RightToLeft;
    const double W = size.width();
    const double H = size.height();
    const Color active = enabled ? _scheme.primary : _scheme.onSurface.withOpacity(0.38);
    const Color inactive = enabled ? _scheme.secondaryContainer : _scheme.onSurface.withOpacity(0.12);
    const double top = (H - kGapped.band) / 2;
    const double centre = (ltr ? f : 1 - f) * (W - 4) + 2;
    const double tw = kGapped.thumbRest - 2 * a;
    const double leftEnd = centre - tw / 2 - kGapped.gap;
    const double rightStart = centre + tw / 2 + kGapped.gap;
    painter.setRenderHint(QPainter::Antialiasing);
    if (leftEnd > 0) {
      const CornerRadii r{kGapped.outerRadius, kGapped.innerRadius, kGapped.innerRadius, kGapped.outerRadius};
      painter.fillPath(roundedSuperellipsePath(QRectF(0, top, leftEnd, kGapped.band), r),
                       (ltr ? active : inactive).toQColor());
    }
    if (W - rightStart > 0) {
      const CornerRadii r{kGapped.innerRadius, kGapped.outerRadius, kGapped.outerRadius, kGapped.innerRadius};
      painter.fillPath(roundedSuperellipsePath(QRectF(rightStart, top, W - rightStart, kGapped.band), r),
                       (ltr ? inactive : active).toQColor());
    }
    if (divisions && *divisions > 0) {
      const int n = *divisions;
      for (int i = 0; i <= n; ++i) {
        const double x = double(i) / n * (W - 4) + 2;
        if (x > leftEnd - kGapped.tickClearance && x < rightStart + kGapped.tickClearance) continue;
        const bool onActiveSide = ltr ? x < centre : x >= centre;
        const Color dot = onActiveSide ? (enabled ? _scheme.onPrimary : _scheme.inverseSurface)
                                       : (enabled ? _scheme.onSecondaryContainer : _scheme.onSurface);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot.toQColor());
        painter.drawEllipse(QPointF(x, H / 2), kGapped.tickRadius, kGapped.tickRadius);
      }
    }
    const QRectF thumb(centre - tw / 2, H / 2 - kGapped.thumbHeight / 2, tw, kGapped.thumbHeight);
    painter.fillPath(roundedSuperellipsePath(thumb, 1000),
                     (enabled ? _scheme.primary : _scheme.onSurface.withOpacity(0.38)).toQColor());
  }

 private:
  ColorScheme _scheme;
};

struct GradientStyle {
  double band = 20;
  // Where the gradient starts and ends, and the thumb's travel: the thumb's rest radius.
  double inset = 14;
  double outlineWidth = 1;
  double outlineOpacity = 0.6;
  double thumbRest = 14;
  double thumbGrowth = 2;
};
constexpr GradientStyle kGradient;

class GradientSliderShape final : public SliderShape {
 public:
  GradientSliderShape(std::vector<Color> colors, Color outline, Color thumb)
      : _colors(std::move(colors)), _outline(outline), _thumb(thumb) {}

  void paint(QPainter& painter, QSizeF size, std::optional<int>, bool, Qt::LayoutDirection direction, double a,
             double f) const override {
    const double W = size.width();
    const double H = size.height();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(0, (H - kGradient.band) / 2, W, kGradient.band);
    QLinearGradient gradient(kGradient.inset, 0, W - kGradient.inset, 0);
    const std::size_t n = _colors.size();
    for (std::size_t i = 0; i < n; ++i)
      gradient.setColorAt(n == 1 ? 0 : double(i) / double(n - 1), _colors[i].toQColor());
    const QPainterPath track = roundedSuperellipsePath(bar, 1000);
    if (n > 0) painter.fillPath(track, gradient);
    painter.strokePath(track, QPen(_outline.withOpacity(kGradient.outlineOpacity).toQColor(), kGradient.outlineWidth));
    const double travel = W - 2 * kGradient.inset;
    const double x = (direction == Qt::RightToLeft ? 1 - f : f) * travel + kGradient.inset;
    const double radius = kGradient.thumbGrowth * a + kGradient.thumbRest;
    paintColorThumb(painter, QPointF(x, H / 2), radius, _thumb);
  }

 private:
  std::vector<Color> _colors;
  Color _outline;
  Color _thumb;
};

}  // namespace

void paintColorThumb(QPainter& painter, QPointF centre, double radius, Color color) {
  constexpr double kSigma = 2.5;
  constexpr double kShadowAlpha = 0.28;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // A disc blurred by a Gaussian: its alpha falls off with the error function across the edge.
  const QPointF shadowCentre = centre + QPointF(0, 1);
  const double reach = radius + 3 * kSigma;
  QRadialGradient shadow(shadowCentre, reach);
  for (int i = 0; i <= 12; ++i) {
    const double d = reach * i / 12.0;
    const double coverage = 0.5 * std::erfc((d - radius) / (kSigma * std::sqrt(2.0)));
    shadow.setColorAt(d / reach, QColor(0, 0, 0, int(std::lround(255 * kShadowAlpha * coverage))));
  }
  painter.setBrush(shadow);
  painter.drawEllipse(shadowCentre, reach, reach);
  painter.setBrush(QColor(Qt::white));
  painter.drawEllipse(centre, radius, radius);
  painter.setBrush(color.toQColor());
  painter.drawEllipse(centre, radius - 3, radius - 3);
  painter.restore();
}

std::unique_ptr<SliderShape> makeGappedSliderShape(const ColorScheme& scheme) {
  return std::make_unique<GappedSliderShape>(scheme);
}

std::unique_ptr<SliderShape> makeGradientSliderShape(std::vector<Color> colors, Color outline, Color thumb) {
  return std::make_unique<GradientSliderShape>(std::move(colors), outline, thumb);
}

// Slider role, the value as a percentage, and increase and decrease actions while enabled.
class AccessibleSlider final : public QAccessibleWidget {
 public:
  explicit AccessibleSlider(Slider* s) : QAccessibleWidget(s, QAccessible::Slider) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return percent(slider()->fraction());
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State st = QAccessibleWidget::state();
    st.disabled = !slider()->isEnabledSlider();
    return st;
  }
  QStringList actionNames() const override {
    if (!slider()->isEnabledSlider()) return {};
    return {increaseAction(), decreaseAction()};
  }
  QString localizedActionDescription(const QString& name) const override {
    if (name == increaseAction()) return percent(stepFraction(+1));
    if (name == decreaseAction()) return percent(stepFraction(-1));
    return {};
  }
  void doAction(const QString& name) override;

 private:
  Slider* slider() const { return static_cast<Slider*>(widget()); }
  static QString percent(double fraction) { return QString::number(std::lround(fraction * 100)) + u'%'; }
  double stepFraction(int direction) const;
};

struct Slider::Private {
  explicit Private(Slider* q) : q(q) {}

  Slider* q;
  double value = 0;
  std::function<void(double)> onChanged;
  std::function<void(double)> onChangeEnd;
  double min = 0;
  double max = 1;
  std::optional<int> divisions;
  std::optional<QString> label;
  std::shared_ptr<const SliderShape> shape;
  std::unique_ptr<SliderShape> gapped;

  WidgetTickerProvider* tickers = nullptr;
  ScopeWatcher* watcher = nullptr;
  ThemeDataPtr theme;
  double textScale = 1;
  std::unique_ptr<AnimationController> activationController;
  korvel::Subscription activationRepaint;
  std::optional<double> pendingEnd;
  bool tracking = false;
  QPointer<OverhangLayer> bubble;

  bool enabled() const { return bool(onChanged); }
  bool rtl() const { return q->layoutDirection() == Qt::RightToLeft; }
  bool isGapped() const { return !shape; }
  double boxHeight() const { return isGapped() ? kSliderStyle.gappedHeight : kSliderStyle.otherHeight; }
  double inset() const { return isGapped() ? kSliderStyle.gappedInset : kSliderStyle.otherInset; }
  // The shape's box is centred in whatever height the widget was given.
  double boxTop() const { return (q->height() - boxHeight()) / 2; }

  AnimationController& activation() {
    if (!activationController) {
      activationController = std::make_unique<AnimationController>(*tickers, kSliderStyle.activation);
      activationRepaint = activationController->addListener([this] {
        q->update();
        updateBubble();
      });
    }
    activationController->setDuration(motionDurationOf(kSliderStyle.activation));
    return *activationController;
  }
  double activationValue() const { return activationController ? activationController->value() : 0.0; }

  double fractionOf() const {
    if (max == min) return 0;
    return std::clamp((value - min) / (max - min), 0.0, 1.0);
  }
  double fractionAt(double x) const {
    const double span = q->width() - 2 * inset();
    if (span <= 0) return 0;
    const double f = (x - inset()) / span;
    return rtl() ? 1 - f : f;
  }
  double valueAt(double fraction) const {
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (divisions && *divisions > 0) fraction = std::round(fraction * *divisions) / *divisions;
    return min + fraction * (max - min);
  }
  double step() const { return 1.0 / (divisions && *divisions > 0 ? *divisions : 10); }

  void emitAt(double fraction) {
    const double v = valueAt(fraction);
    pendingEnd = v;
    if (v != value && onChanged) onChanged(v);
  }
  void end() {
    activation().reverse();
    if (pendingEnd) {
      const double v = *std::exchange(pendingEnd, std::nullopt);
      if (onChangeEnd) onChangeEnd(v);
    }
  }
  void adjust(int direction) {
    if (!enabled()) return;
    const double v = valueAt(fractionOf() + step() * direction);
    if (v == value) return;
    onChanged(v);
    if (onChangeEnd) onChangeEnd(v);
  }

  const SliderShape& currentShape() {
    if (shape) return *shape;
    if (!gapped) gapped = makeGappedSliderShape(theme->colorScheme());
    return *gapped;
  }

  TextStyle labelStyle() const {
    TextStyle style = resolveAppTextStyle(AppTextStyle::subheadline, *theme, true);
    style.fontSize *= textScale;
    style.color = theme->colorScheme().inverseOnSurface;
    return style;
  }

  std::optional<QRectF> bubbleRect() const {
    const double a = activationValue();
    if (!label || !divisions || a == 0 || !theme) return std::nullopt;
    const double w = QFontMetricsF(labelStyle().toFont()).horizontalAdvance(*label);
    const double f = fractionOf();
    const double span = q->width() - 2 * inset();
    const double left = inset() + span * (rtl() ? 1 - f : f) - (w + 2 * kSliderStyle.bubblePadding) / 2;
    const double top = boxTop();
    return QRectF(QPointF(left, top + kSliderStyle.bubbleTop),
                  QPointF(left + w + 2 * kSliderStyle.bubblePadding, top + kSliderStyle.bubbleBottom));
  }

  void updateBubble() {
    const std::optional<QRectF> rect = bubbleRect();
    QWidget* window = q->window();
    if (!rect || window == q) {
      if (bubble) bubble->hide();
      return;
    }
    if (!bubble || bubble->parentWidget() != window) {
      delete bubble;
      bubble = new OverhangLayer(window);
      bubble->paintIn = [this](QPainter& painter) { paintBubble(painter); };
    }
    // The whole rect the bubble may take at full scale, in window coordinates.
    const QRectF full = rect->adjusted(-1, -1, 1, 1);
    const QPoint origin = q->mapTo(window, full.topLeft().toPoint());
    bubble->setGeometry(QRect(origin, full.size().toSize() + QSize(2, 2)));
    bubble->raise();
    bubble->show();
    bubble->update();
  }

  void paintBubble(QPainter& painter) {
    const std::optional<QRectF> rect = bubbleRect();
    if (!rect || !bubble) return;
    const QPoint origin = q->mapTo(q->window(), QPoint(0, 0));
    painter.translate(-(bubble->pos() - origin));
    const double a = activationValue();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect->center().x(), rect->bottom());
    painter.scale(a, a);
    painter.translate(-rect->center().x(), -rect->bottom());
    painter.fillPath(roundedSuperellipsePath(*rect, kSliderStyle.bubbleRadius), theme->colorScheme().inverseSurface.toQColor());
    const TextStyle style = labelStyle();
    painter.setFont(style.toFont());
    painter.setPen(style.color->toQColor());
    const QFontMetricsF metrics(painter.font());
    painter.drawText(QPointF(rect->left() + kSliderStyle.bubblePadding,
                             rect->center().y() - metrics.height() / 2 + metrics.ascent()),
                     *label);
  }

  void applyEnabled() {
    q->setFocusPolicy(enabled() ? Qt::StrongFocus : Qt::NoFocus);
    if (enabled()) q->setCursor(Qt::PointingHandCursor);
    else q->unsetCursor();
    if (!enabled() && tracking) {
      tracking = false;
      end();
    }
    q->update();
  }
};

double AccessibleSlider::stepFraction(int direction) const {
  return std::clamp(slider()->fraction() + slider()->d->step() * direction, 0.0, 1.0);
}

void AccessibleSlider::doAction(const QString& name) {
  if (name == increaseAction()) slider()->d->adjust(+1);
  else if (name == decreaseAction()) slider()->d->adjust(-1);
}

namespace {
QAccessibleInterface* sliderAccessibleFactory(const QString&, QObject* object) {
  if (auto* s = dynamic_cast<Slider*>(object)) return new AccessibleSlider(s);
  return nullptr;
}
}  // namespace

Slider::Slider(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this)) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(&sliderAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  d->tickers = new WidgetTickerProvider(this, WidgetTickerProvider::Kind::single);
  d->watcher = new ScopeWatcher(this, [this] {
    d->theme = Theme::dataOf(*d->watcher);
    const auto* measure = MeasureScope::maybeOf(*d->watcher);
    d->textScale = measure && *measure ? (*measure)->textScaleFactor() : 1.0;
    d->gapped.reset();
    update();
  });
  d->watcher->refreshNow();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  d->applyEnabled();
}

Slider::~Slider() {
  delete d->bubble;
  d->activationController.reset();
}

double Slider::value() const { return d->value; }
void Slider::setValue(double value) {
  if (d->value == value) return;
  d->value = value;
  update();
  d->updateBubble();
  QAccessibleValueChangeEvent event(this, d->fractionOf());
  QAccessible::updateAccessibility(&event);
}
void Slider::setOnChanged(std::function<void(double)> onChanged) {
  const bool was = d->enabled();
  d->onChanged = std::move(onChanged);
  if (was != d->enabled()) d->applyEnabled();
}
void Slider::setOnChangeEnd(std::function<void(double)> onChangeEnd) { d->onChangeEnd = std::move(onChangeEnd); }
void Slider::setRange(double min, double max) {
  d->min = min;
  d->max = max;
  update();
}
void Slider::setDivisions(std::optional<int> divisions) {
  d->divisions = divisions;
  update();
}
void Slider::setLabel(std::optional<QString> label) {
  d->label = std::move(label);
  setAccessibleName(d->label.value_or(QString()));
  d->updateBubble();
}
void Slider::setShape(std::shared_ptr<const SliderShape> shape) {
  d->shape = std::move(shape);
  updateGeometry();
  update();
}
bool Slider::isEnabledSlider() const { return d->enabled(); }
double Slider::fraction() const { return d->fractionOf(); }
double Slider::activation() const { return d->activationValue(); }
std::optional<QRectF> Slider::bubbleRect() const { return d->bubbleRect(); }
double Slider::steppedValue(int direction) const { return d->valueAt(d->fractionOf() + d->step() * direction); }

QSize Slider::sizeHint() const { return QSize(int(kSliderStyle.minWidth) * 2, int(d->boxHeight())); }
QSize Slider::minimumSizeHint() const { return QSize(int(kSliderStyle.minWidth), int(d->boxHeight())); }

void Slider::paintEvent(QPaintEvent*) {
  if (!d->theme) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(0, d->boxTop());
  d->currentShape().paint(painter, QSizeF(width(), d->boxHeight()), d->divisions, d->enabled(), layoutDirection(),
                          d->activationValue(), d->fractionOf());
}

void Slider::mousePressEvent(QMouseEvent* event) {
  if (!d->enabled() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  d->tracking = true;
  d->activation().forward();
  d->emitAt(d->fractionAt(event->position().x()));
  event->accept();
}

void Slider::mouseMoveEvent(QMouseEvent* event) {
  if (!d->tracking) return QWidget::mouseMoveEvent(event);
  d->emitAt(d->fractionAt(event->position().x()));
  event->accept();
}

void Slider::mouseReleaseEvent(QMouseEvent* event) {
  if (!d->tracking || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  d->tracking = false;
  d->end();
  event->accept();
}

void Slider::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (d->enabled() && (key == Qt::Key_Left || key == Qt::Key_Right) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    int direction = key == Qt::Key_Right ? +1 : -1;
    if (d->rtl()) direction = -direction;
    d->adjust(direction);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Slider::moveEvent(QMoveEvent* event) {
  d->updateBubble();
  QWidget::moveEvent(event);
}
void Slider::resizeEvent(QResizeEvent* event) {
  d->updateBubble();
  QWidget::resizeEvent(event);
}
void Slider::hideEvent(QHideEvent* event) {
  if (d->bubble) d->bubble->hide();
  QWidget::hideEvent(event);
}

bool Slider::event(QEvent* event) {
  if (event->type() == QEvent::UngrabMouse && d->tracking) {
    d->tracking = false;
    d->end();
  }
  if (event->type() == QEvent::LayoutDirectionChange) update();
  return QWidget::event(event);
}

}  // namespace brisel
