#pragma once

// What the floating navigation dock keeps behind its widget, shared by its input handling and
// its painting: the springs, the layers it stacks over its surface and what it measured.

#include <QFont>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "brisel_ui/navigation/navigation_dock.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_layer.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/motion/spring.h"
#include "brisel_ui/navigation/bar_item_presence_view.h"
#include "brisel_ui/navigation/navigation_geometry.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace detail {

inline constexpr CornerRadii kCapsule = CornerRadii::circular(1000);
inline constexpr std::size_t kVelocitySamples = 20;

// The pointer's horizontal speed over its last samples, in pixels per second.
class VelocityEstimate {
 public:
  void add(double timeMs, double x) {
    _samples.push_back({timeMs, x});
    if (_samples.size() > kVelocitySamples) _samples.pop_front();
  }
  double velocity() const {
    if (_samples.size() < 2) return 0;
    // Least squares over the samples of the last 100 ms.
    const double newest = _samples.back().first;
    double n = 0, st = 0, sx = 0, stt = 0, stx = 0;
    for (const auto& [t, x] : _samples) {
      if (newest - t > 100) continue;
      const double s = (t - newest) / 1000;
      n += 1, st += s, sx += x, stt += s * s, stx += s * x;
    }
    const double d = n * stt - st * st;
    return n < 2 || d <= 0 ? 0 : (n * stx - st * sx) / d;
  }

 private:
  std::deque<std::pair<double, double>> _samples;
};

// What the dock stacks over its surface, earliest lowest: the glass lens, the row of
// destinations, the magnified content under a raised glass lens and the glass over it. Each is
// a widget of its own so that each glass pane captures what lies under it.
enum class DockLayer { glassLens, row, lensContent, lensGlass };

// Which part of a destination a layer draws: plain outside the lens, magnified inside it.
enum class LensPart { both, outside, inside };

class DockLayerWidget final : public QWidget {
 public:
  // `paint` draws what lies in the given area, in the widget's coordinates.
  DockLayerWidget(QWidget* parent, std::function<void(QPainter&, const QRect&)> paint)
      : QWidget(parent), _paint(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    _paint(p, event->rect());
  }

 private:
  std::function<void(QPainter&, const QRect&)> _paint;
};

}  // namespace detail

struct FloatingNavigationBar::State {
  explicit State(FloatingNavigationBar* self)
      : owner(self),
        surfacePane(self),
        // The row carries the springs' tickers: while the presence around the dock says it is
        // not filled, the row is hidden and the springs hold still.
        row(new detail::DockLayerWidget(
            self, [this](QPainter& p, const QRect& area) { paintLayer(p, detail::DockLayer::row, area); })),
        tickers(new WidgetTickerProvider(row)),
        watcher(new ScopeWatcher(self, [self] { self->_s->refresh(); })),
        lens(*tickers),
        lift(*tickers),
        hover(*tickers),
        hoverShow(*tickers),
        swell(*tickers),
        stretch(*tickers),
        jelly(*tickers, 0, 0.003),
        glow(*tickers),
        glowSpread(*tickers) {
    glassLens = new detail::DockLayerWidget(
        self, [this](QPainter& p, const QRect& area) { paintLayer(p, detail::DockLayer::glassLens, area); });
    lensContent = new detail::DockLayerWidget(
        self, [this](QPainter& p, const QRect& area) { paintLayer(p, detail::DockLayer::lensContent, area); });
    lensGlass = new detail::DockLayerWidget(
        self, [this](QPainter& p, const QRect& area) { paintLayer(p, detail::DockLayer::lensGlass, area); });
    glassLensPane = std::make_unique<LiquidGlassPane>(glassLens);
    lensGlassPane = std::make_unique<LiquidGlassPane>(lensGlass);
    glassLens->stackUnder(row);
  }

  FloatingNavigationBar* owner;
  LiquidGlassPane surfacePane;
  detail::DockLayerWidget* row;
  detail::DockLayerWidget* glassLens = nullptr;
  detail::DockLayerWidget* lensContent = nullptr;
  detail::DockLayerWidget* lensGlass = nullptr;
  std::unique_ptr<LiquidGlassPane> glassLensPane;
  std::unique_ptr<LiquidGlassPane> lensGlassPane;
  WidgetTickerProvider* tickers;
  ScopeWatcher* watcher;
  std::vector<NavigationDockDestination> destinations;
  int selectedIndex = 0;
  std::function<void(int)> onSelected;
  std::function<void()> onClick;

  Spring lens;
  Spring lift;
  Spring hover;
  Spring hoverShow;
  Spring swell;
  Spring stretch;
  Spring jelly;
  Spring glow;
  Spring glowSpread;
  QPointF glowOrigin;
  std::vector<std::unique_ptr<Spring>> leans;
  std::vector<korvel::Subscription> subscriptions;
  std::vector<korvel::Subscription> leanSubscriptions;

  bool lifted = false;
  bool tracking = false;
  std::optional<int> dragIndex;
  double pressX = 0;
  bool dragging = false;
  bool dropPending = false;
  std::optional<detail::VelocityEstimate> velocity;
  std::optional<QPointF> hoverOffset;
  std::optional<double> hoverPosition;
  std::optional<int> focusedSlot;
  // The presence around the dock: its content shows only while filled.
  BarItemFilledWatch filled;
  // From the nearest glass scope.
  bool glass = false;
  bool ultra = true;

  // Measured per change of destinations, theme or width.
  double labelScale = 1;
  double labelHeight = 0;
  std::vector<double> labelWidths;
  QFont labelFont;

  int count() const { return int(destinations.size()); }
  int last() const { return std::max(count() - 1, 0); }
  int selectedSlot() const { return std::clamp(selectedIndex, 0, last()); }
  bool rtl() const { return owner->layoutDirection() == Qt::RightToLeft; }
  double width() const { return owner->pillSize().width(); }
  DockMetrics metrics() const { return dockMetrics(width() - 2 * kDockPadding, count()); }
  double positionOf(QPointF p) const { return dockPositionOf(p.x(), width(), rtl(), metrics(), count()); }

  double restingLens() const {
    if (hoverPosition && dockSlotOf(*hoverPosition, count()) == selectedSlot()) {
      return dockLeanToward(*hoverPosition, count());
    }
    return selectedSlot();
  }

  void click() {
    if (onClick) onClick();
  }

  void matchLeans() {
    while (int(leans.size()) > count()) leans.pop_back();
    while (int(leans.size()) < count()) leans.push_back(std::make_unique<Spring>(*tickers));
    leanSubscriptions.clear();
    for (auto& lean : leans) leanSubscriptions.push_back(lean->addListener([this] { owner->update(); }));
  }

  void setHoverPosition(std::optional<double> h) {
    hoverPosition = h;
    leanContent();
  }

  void leanContent() {
    for (int i = 0; i < int(leans.size()); ++i) {
      const double target = dockContentLean(hoverPosition, i);
      if (leans[i]->target() != target) leans[i]->animateTo(hoverSpring(), target);
    }
  }

  void wobble() {
    const double target = dockJellyTarget(lens.velocity(), lens.acceleration());
    if (jelly.target() != target) jelly.animateTo(jellySpring(), target);
  }

  void dropLift() {
    if (!dropPending || tracking) return;
    if (lift.value() < 0.975) return;
    if (std::abs(lens.target() - lens.value()) > 0.04) return;
    dropPending = false;
    lift.animateTo(liftSpring(), 0);
  }

  void noteLift() {
    const bool now = lift.value() > 0;
    if (now == lifted) return;
    lifted = now;
    showLayers();
  }

  // The magnified content draws in its own layer only over a raised glass lens.
  bool contentShown() const { return glass && lifted && count() > 0; }

  void showLayers() {
    const bool content = filled.value() && contentShown();
    row->setVisible(filled.value());
    glassLens->setVisible(filled.value() && glass && count() > 0);
    lensContent->setVisible(content);
    lensGlass->setVisible(content && ultra);
    if (!glassLens->isVisible()) glassLensPane->clear();
    if (!lensGlass->isVisible()) lensGlassPane->clear();
    if (!glass) surfacePane.clear();
    configurePanes();
    owner->update();
  }

  void placeLayers() {
    for (QWidget* layer : {static_cast<QWidget*>(glassLens), static_cast<QWidget*>(row),
                           static_cast<QWidget*>(lensContent), static_cast<QWidget*>(lensGlass)})
      layer->setGeometry(owner->rect());
  }

  // The surface's glass keeps the labels legible over whatever lies behind the dock.
  LiquidGlassPaneOptions surfaceOptions(const ColorScheme& scheme) const {
    return {.hold = QRectF(owner->rect()), .textColor = scheme.onSurfaceVariant};
  }

  // Tells the glass host what the panes will draw before they first paint, so that their
  // backdrops are captured by then.
  void configurePanes() {
    if (!glass || owner->pillSize().isEmpty()) return;
    const ColorScheme& scheme = Theme::colorSchemeOf(*watcher);
    const QTransform matrix = pillTransform();
    const QRectF hold(owner->rect());
    surfacePane.configure(matrix.mapRect(QRectF(QPointF(0, 0), owner->pillSize())), LiquidGlassCorners::circular(1000),
                          LiquidGlassStyle::dock(scheme), surfaceOptions(scheme));
    if (count() == 0 || lift.value() <= 0) return;
    const QRectF lens = matrix.mapRect(owner->lensRect());
    // The raised lens roams the row: one capture of the whole dock serves wherever it goes.
    glassLensPane->configure(lens, LiquidGlassCorners::circular(1000), glassLensStyle(scheme),
                             {.hold = hold, .wholeHold = true});
    if (ultra && contentShown())
      lensGlassPane->configure(lens, LiquidGlassCorners::circular(1000), lensGlassStyle(scheme), {.hold = hold});
  }

  // The dark glass over the magnified content brightens all it covers. The layers under it
  // take that brightening themselves (it is linear in premultiplied colour), so the glass needs
  // no capture of content that moves with it every frame.
  double lensGain() const {
    if (lensGlass->isHidden()) return 1;
    return LiquidGlassStyle::dockLens(Theme::colorSchemeOf(*watcher)).scaled(lift.value()).brightness;
  }
  LiquidGlassStyle glassLensStyle(const ColorScheme& scheme) const {
    LiquidGlassStyle s = LiquidGlassStyle::lens(scheme).scaled(lift.value());
    s.brightness *= lensGain();
    return s;
  }
  LiquidGlassStyle lensGlassStyle(const ColorScheme& scheme) const {
    LiquidGlassStyle s = LiquidGlassStyle::dockLens(scheme).scaled(lift.value());
    s.brightness = 1;
    return s;
  }

  // The pointer's glow on the glass: 28 pixels wide while pressed, spreading to 112 as it fades.
  LiquidGlassGlow glowValue() const {
    return {.center = glowOrigin,
            .radius = (glowSpread.value() * 3 + 1) * 28,
            .intensity = 0.06 * glow.value() * glow.value(),
            .bias = 0.7};
  }

  void settleSwell(const SpringDescription& description) {
    const double target = hoverOffset ? 0.4 : 0;
    if (!tracking && swell.target() != target) swell.animateTo(description, target);
  }

  void restLens() {
    if (dragIndex || dockSlotOf(lens.target(), count()) != selectedSlot()) return;
    const double c = restingLens();
    if (lens.target() != c) lens.animateTo(hoverSpring(), c);
  }

  void updateHover() {
    if (!hoverOffset || tracking || count() == 0) return;
    const double a = positionOf(*hoverOffset);
    const double b = dockLeanToward(a, count());
    setHoverPosition(a);
    if (hoverShow.target() != 0 || hoverShow.value() != 0) hover.animateTo(hoverSpring(), b);
    else hover.jumpTo(b);
    hoverShow.animateTo(fadeSpring(), 1);
    restLens();
  }

  // The lens travels to the selection; unseen it is simply there.
  void travelToRest() {
    if (dragIndex || lens.target() == restingLens()) return;
    if (owner->isVisible()) lens.animateTo(travelSpring(), restingLens());
    else lens.jumpTo(restingLens());
  }

  void commit(bool released) {
    if (!dragIndex) return;
    const int i = *dragIndex;
    dragIndex.reset();
    dragging = false;
    dropPending = true;
    lens.animateTo(travelSpring(), released ? i : selectedSlot());
    dropLift();
    if (released && i != selectedIndex && onSelected) onSelected(i);
  }

  void refresh() {
    columnRasters.clear();
    filled.refresh(*watcher, [this] { showLayers(); });
    glass = glassEnabledOf(*watcher);
    ultra = glassQualityOf(*watcher) == LiquidGlassQuality::ultra;
    showLayers();
    const ThemeData& theme = Theme::of(*watcher);
    const TextStyle style = textStyleForSize(theme, 500, 14.5, 10);
    QFont font = style.toFont();
    font.setPixelSize(std::max(1, int(std::lround(10 * MeasureScope::textScaleOf(*watcher)))));
    labelFont = font;
    const QFontMetricsF metrics(font);
    labelWidths.clear();
    double widest = 0;
    labelHeight = 0;
    for (const auto& d : destinations) {
      const double w = metrics.horizontalAdvance(d.label);
      labelWidths.push_back(w);
      widest = std::max(widest, w);
      labelHeight = std::max(labelHeight, std::max(metrics.height(), 14.5 * MeasureScope::textScaleOf(*watcher)));
    }
    labelScale = dockLabelScale(this->metrics().pitch, widest);
    owner->update();
  }

  // Stroking a glyph's paths and laying out its label cost more than drawing a small image: each
  // destination keeps its glyph and label rastered at the few device sizes, sub-pixel offsets
  // and colours they are drawn at. Filled and read on the GUI thread only; other threads draw
  // the column itself.
  struct ColumnRaster {
    Argb color = 0;
    int scaleX = 0, scaleY = 0;  // In steps of 1/kRasterScaleSteps.
    int phaseX = 0, phaseY = 0;  // In steps of 1/kRasterPhaseSteps of a device pixel.
    bool mirrored = false;
    QImage image;
    quint64 lastUse = 0;
  };
  static constexpr int kRasterScaleSteps = 64;
  static constexpr int kRasterPhaseSteps = 8;
  static constexpr std::size_t kRastersPerDestination = 6;
  mutable std::vector<std::vector<ColumnRaster>> columnRasters;
  mutable quint64 rasterUses = 0;

  // A destination's glyph over its label, in `box`, from `top` down.
  void drawColumn(QPainter& p, int index, const QRectF& box, double top, Color color) const;
  void paintColumn(QPainter& p, int index, const QRectF& box, double top, Color color) const;

  // The blurred shadows change only with the pill's size and colours: drawn once, then reused.
  mutable QImage shadowImage;
  mutable std::pair<QSizeF, Argb> shadowKey;
  void paintShadows(QPainter& p, const QRectF& bounds, Color shadow, double f) const {
    const double m = FloatingNavigationBar::kOverflow;
    const double dpr = owner->devicePixelRatioF();
    const std::pair<QSizeF, Argb> key{bounds.size() * dpr, shadow.argb() ^ Argb(f)};
    if (shadowImage.isNull() || shadowKey != key) {
      shadowKey = key;
      shadowImage = QImage(((bounds.size() + QSizeF(2 * m, 2 * m)) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
      shadowImage.setDevicePixelRatio(dpr);
      shadowImage.fill(Qt::transparent);
      QPainter ip(&shadowImage);
      ip.translate(m, m);
      detail::paintGlassShadows(ip, bounds, detail::kCapsule,
                                {BoxShadow{shadow.withOpacity(0.08 * f), QPointF(0, 8), 24, 0},
                                 BoxShadow{shadow.withOpacity(0.04 * f), QPointF(0, 1), 3, 0}});
    }
    p.drawImage(QPointF(-m, -m), shadowImage);
  }

  // The pill's coordinates, swollen and stretched by the press.
  QTransform pillTransform() const {
    const QRectF bounds(QPointF(0, 0), owner->pillSize());
    QTransform m = pressMatrix(bounds, {swell.value(), swell.value(), QPointF(stretch.value(), 0), 16});
    return m * QTransform::fromTranslate(FloatingNavigationBar::kOverflow, FloatingNavigationBar::kOverflow);
  }

  void paint(QPainter& p);
  void paintLayer(QPainter& p, detail::DockLayer layer, const QRect& area);
  void paintDestination(QPainter& p, int index, const QRectF& box, const QRectF& lensLocal, const ColorScheme& scheme,
                        detail::LensPart part) const;
};

}  // namespace brisel
