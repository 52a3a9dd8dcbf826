#include "brisel_ui/navigation/navigation_dock.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <deque>

#include "brisel_ui/glass/liquid_glass_layer.h"
#include "brisel_ui/colour/hct.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/motion/spring.h"
#include "brisel_ui/navigation/navigation_geometry.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/navigation/bar_item_presence_view.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace {

constexpr CornerRadii kCapsule = CornerRadii::circular(1000);
constexpr std::size_t kVelocitySamples = 20;

QPainterPath capsule(const QRectF& rect) { return roundedSuperellipsePath(rect, kCapsule); }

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

}  // namespace

struct FloatingNavigationBar::State {
  explicit State(FloatingNavigationBar* self)
      : owner(self),
        surfacePane(self),
        // The row carries the springs' tickers: while the presence around the dock says it is
        // not filled, the row is hidden and the springs hold still.
        row(new DockLayerWidget(self, [this](QPainter& p, const QRect& area) { paintLayer(p, DockLayer::row, area); })),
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
    glassLens = new DockLayerWidget(self, [this](QPainter& p, const QRect& area) { paintLayer(p, DockLayer::glassLens, area); });
    lensContent = new DockLayerWidget(self, [this](QPainter& p, const QRect& area) { paintLayer(p, DockLayer::lensContent, area); });
    lensGlass = new DockLayerWidget(self, [this](QPainter& p, const QRect& area) { paintLayer(p, DockLayer::lensGlass, area); });
    glassLensPane = std::make_unique<LiquidGlassPane>(glassLens);
    lensGlassPane = std::make_unique<LiquidGlassPane>(lensGlass);
    glassLens->stackUnder(row);
  }

  FloatingNavigationBar* owner;
  LiquidGlassPane surfacePane;
  DockLayerWidget* row;
  DockLayerWidget* glassLens = nullptr;
  DockLayerWidget* lensContent = nullptr;
  DockLayerWidget* lensGlass = nullptr;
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
  std::optional<VelocityEstimate> velocity;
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

  void repaint() {
    owner->update();
  }

  // Tells the glass host what the panes will draw before they first paint, so that their
  // backdrops are captured by then.
  void configurePanes() {
    if (!glass || owner->pillSize().isEmpty()) return;
    const ColorScheme& scheme = Theme::colorSchemeOf(*watcher);
    const QTransform matrix = pillTransform();
    const QRectF hold(owner->rect());
    surfacePane.configure(matrix.mapRect(QRectF(QPointF(0, 0), owner->pillSize())), LiquidGlassCorners::circular(1000),
                          LiquidGlassStyle::dock(scheme), {.hold = hold});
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
      detail::paintGlassShadows(ip, bounds, kCapsule,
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
  void paintLayer(QPainter& p, DockLayer layer, const QRect& area);
  void paintDestination(QPainter& p, int index, const QRectF& box, const QRectF& lensLocal, const ColorScheme& scheme,
                        LensPart part) const;
};

FloatingNavigationBar::FloatingNavigationBar(QWidget* parent) : QWidget(parent), _s(std::make_unique<State>(this)) {
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(QStringLiteral("navigation"));
  State& s = *_s;
  const auto repaint = [this] { update(); };
  s.subscriptions.push_back(s.lens.addListener([this, &s] {
    s.wobble();
    s.dropLift();
    update();
  }));
  s.subscriptions.push_back(s.lift.addListener([this, &s] {
    s.dropLift();
    s.noteLift();
    update();
  }));
  for (Spring* spring : {&s.hover, &s.hoverShow, &s.swell, &s.stretch, &s.jelly, &s.glow, &s.glowSpread}) {
    s.subscriptions.push_back(spring->addListener(repaint));
  }
  s.watcher->refreshNow();
}

FloatingNavigationBar::~FloatingNavigationBar() = default;

void FloatingNavigationBar::setDestinations(std::vector<NavigationDockDestination> destinations) {
  _s->destinations = std::move(destinations);
  _s->matchLeans();
  _s->leanContent();
  _s->refresh();
  _s->travelToRest();
}

const std::vector<NavigationDockDestination>& FloatingNavigationBar::destinations() const { return _s->destinations; }

void FloatingNavigationBar::setSelectedIndex(int index) {
  _s->selectedIndex = index;
  _s->leanContent();
  _s->travelToRest();
  update();
}

int FloatingNavigationBar::selectedIndex() const { return _s->selectedIndex; }
void FloatingNavigationBar::setOnSelected(std::function<void(int)> onSelected) { _s->onSelected = std::move(onSelected); }
void FloatingNavigationBar::setOnSelectionClick(std::function<void()> onClick) { _s->onClick = std::move(onClick); }

void FloatingNavigationBar::pointerDown(QPointF position, double timeMs) {
  State& s = *_s;
  if (s.tracking) return;
  s.tracking = true;
  s.velocity.emplace();
  s.velocity->add(timeMs, position.x());
  s.hoverShow.animateTo(fadeSpring(), 0);
  s.setHoverPosition(std::nullopt);
  s.swell.animateTo(pressSpring(), 1);
  s.glowOrigin = position;
  s.glowSpread.jumpTo(0);
  s.glow.animateTo(glowInSpring(), 1);
  if (s.count() == 0) return;
  s.dragIndex = dockSlotOf(s.positionOf(position), s.count());
  s.pressX = position.x();
  s.dragging = false;
  s.dropPending = false;
  s.lift.animateTo(liftSpring(), 1);
  s.lens.animateTo(travelSpring(), *s.dragIndex);
}

void FloatingNavigationBar::pointerMove(QPointF position, double timeMs) {
  State& s = *_s;
  if (!s.tracking) return;
  if (s.velocity) s.velocity->add(timeMs, position.x());
  s.glowOrigin = position;
  update();
  if (!s.dragIndex) return;
  const double x = position.x();
  if (!s.dragging) {
    if (std::abs(x - s.pressX) < kDockDragThreshold) return;
    s.dragging = true;
  }
  const double c = std::clamp(x, 0.0, s.width());
  const double shorter = std::min(pillSize().width(), pillSize().height());
  s.stretch.animateTo(trackSpring(), rubberBand(x - c, shorter * 0.21875));
  const double p = s.positionOf(position);
  s.lens.animateTo(followSpring(), p);
  const int i = dockSlotOf(p, s.count());
  if (i != *s.dragIndex) {
    s.click();
    s.dragIndex = i;
  }
}

void FloatingNavigationBar::pointerEnd(QPointF position, double timeMs, bool released) {
  State& s = *_s;
  if (!s.tracking) return;
  s.tracking = false;
  std::optional<VelocityEstimate> estimate = std::exchange(s.velocity, std::nullopt);
  if (released && estimate && s.dragging && s.dragIndex) {
    estimate->add(timeMs, position.x());
    const int q = dockFlingSlot(s.lens.target(), estimate->velocity(), s.metrics().pitch, s.rtl(), *s.dragIndex,
                                s.count());
    if (q != *s.dragIndex) {
      s.click();
      s.dragIndex = q;
    }
  }
  s.commit(released);
  // The glow spreads out while it fades.
  s.glow.animateTo(glowOutSpring(), 0);
  s.glowSpread.animateTo(glowOutSpring(), 1);
  s.stretch.animateTo(pressSpring(), 0);
  if (s.hoverOffset) {
    s.hoverOffset = position;
    s.updateHover();
  }
  s.settleSwell(pressSpring());
}

void FloatingNavigationBar::hover(QPointF position) {
  _s->hoverOffset = position;
  _s->updateHover();
  _s->settleSwell(settleSpring());
}

void FloatingNavigationBar::exit() {
  State& s = *_s;
  s.hoverOffset.reset();
  s.hoverShow.animateTo(fadeSpring(), 0);
  s.setHoverPosition(std::nullopt);
  s.restLens();
  s.settleSwell(settleSpring());
}

double FloatingNavigationBar::lensPosition() const { return _s->lens.value(); }
double FloatingNavigationBar::lensTarget() const { return _s->lens.target(); }
double FloatingNavigationBar::lift() const { return _s->lift.value(); }
double FloatingNavigationBar::swell() const { return _s->swell.value(); }
double FloatingNavigationBar::stretch() const { return _s->stretch.value(); }
double FloatingNavigationBar::jelly() const { return _s->jelly.value(); }
LiquidGlassGlow FloatingNavigationBar::glow() const { return _s->glowValue(); }
bool FloatingNavigationBar::showsContent() const { return _s->filled.value(); }
bool FloatingNavigationBar::drawsLensContent() const { return _s->lensContent->isVisible(); }
const LiquidGlassPane& FloatingNavigationBar::surfacePane() const { return _s->surfacePane; }
double FloatingNavigationBar::hoverShow() const { return _s->hoverShow.value(); }
double FloatingNavigationBar::hoverPosition() const { return _s->hover.value(); }
double FloatingNavigationBar::lean(int index) const {
  return index >= 0 && index < int(_s->leans.size()) ? _s->leans[index]->value() : 0;
}
std::optional<int> FloatingNavigationBar::dragIndex() const { return _s->dragIndex; }
bool FloatingNavigationBar::isLifted() const { return _s->lifted; }
DockMetrics FloatingNavigationBar::metrics() const { return _s->metrics(); }
double FloatingNavigationBar::labelScale() const { return _s->labelScale; }

bool FloatingNavigationBar::showsTooltip(int index) const {
  if (index < 0 || index >= int(_s->labelWidths.size())) return false;
  return dockLabelNeedsTooltip(_s->metrics().pitch, _s->labelWidths[index], _s->labelScale);
}

QRectF FloatingNavigationBar::lensRect() const {
  const DockMetrics m = _s->metrics();
  const double h = pillSize().height() - 2 * kDockPadding;
  QRectF r = dockLensRect(h, _s->lift.value(), m.pitch, _s->lens.value(), _s->jelly.value(), m.lensWidth)
                 .translated(m.inset, 0);
  if (_s->rtl()) r = mirroredInWidth(r, pillSize().width() - 2 * kDockPadding);
  return r.translated(kDockPadding, kDockPadding);
}

void FloatingNavigationBar::showLensAt(double position, double lift) {
  _s->lens.jumpTo(position);
  _s->lift.jumpTo(lift);
  _s->jelly.jumpTo(0);
  _s->configurePanes();
  update();
}

QSize FloatingNavigationBar::sizeHint() const {
  const double w = dockMaxWidth(_s->count()).value_or(430);
  return {int(std::ceil(w)) + 2 * kOverflow, int(std::ceil(dockBarHeight(MeasureScope::textScaleOf(*_s->watcher)))) + 2 * kOverflow};
}

void FloatingNavigationBar::setPillGeometry(const QRect& pill) {
  setGeometry(pill.adjusted(-kOverflow, -kOverflow, kOverflow, kOverflow));
}

QSizeF FloatingNavigationBar::pillSize() const {
  return QSizeF(std::max(0, width() - 2 * kOverflow), std::max(0, height() - 2 * kOverflow));
}

void FloatingNavigationBar::State::drawColumn(QPainter& p, int index, const QRectF& box, double top,
                                              Color color) const {
  const NavigationDockDestination& d = destinations[index];
  if (d.glyph) {
    paintGlyphIcon(p, QRectF(box.center().x() - 14, top, 28, 28), *d.glyph, 28, 1, color, owner->layoutDirection());
  }
  QFont font = labelFont;
  font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * labelScale))));
  p.setFont(font);
  p.setPen(color.toQColor());
  const QRectF labelBox(box.left() + 2, top + 30, box.width() - 4, labelHeight);
  const QString text = QFontMetricsF(font).elidedText(d.label, Qt::ElideRight, labelBox.width());
  p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void FloatingNavigationBar::State::paintColumn(QPainter& p, int index, const QRectF& box, double top,
                                               Color color) const {
  const QTransform device = p.deviceTransform();
  if (QThread::currentThread() != owner->thread() || device.type() > QTransform::TxScale || device.m11() <= 0 ||
      device.m22() <= 0) {
    return drawColumn(p, index, box, top, color);
  }
  // The column hangs from the middle of its top edge.
  const QPointF anchor(box.center().x(), top);
  const QPointF at = device.map(anchor);
  const auto steps = [](double v, int n) { return int(std::lround(v * n)); };
  ColumnRaster key{.color = color.argb(),
                   .scaleX = std::max(1, steps(device.m11(), kRasterScaleSteps)),
                   .scaleY = std::max(1, steps(device.m22(), kRasterScaleSteps)),
                   .phaseX = steps(at.x() - std::floor(at.x()), kRasterPhaseSteps),
                   .phaseY = steps(at.y() - std::floor(at.y()), kRasterPhaseSteps),
                   .mirrored = rtl()};
  if (columnRasters.size() != destinations.size()) columnRasters.assign(destinations.size(), {});
  std::vector<ColumnRaster>& rasters = columnRasters[index];
  auto found = std::find_if(rasters.begin(), rasters.end(), [&](const ColumnRaster& r) {
    return r.color == key.color && r.scaleX == key.scaleX && r.scaleY == key.scaleY && r.phaseX == key.phaseX &&
           r.phaseY == key.phaseY && r.mirrored == key.mirrored;
  });
  // The raster's pixel grid: the anchor lies whole pixels plus the phase from its top-left
  // corner, with room for strokes, antialiasing and text overhang past the column.
  const double sx = double(key.scaleX) / kRasterScaleSteps;
  const double sy = double(key.scaleY) / kRasterScaleSteps;
  constexpr int kMargin = 4;
  const double halfWidth = std::max(14.0, box.width() / 2);
  const QPoint before(int(std::ceil(halfWidth * sx)) + kMargin, kMargin);
  const QSize size(2 * before.x() + 1, int(std::ceil((30 + labelHeight) * sy)) + 2 * kMargin + 1);
  const QPointF origin(before.x() + double(key.phaseX) / kRasterPhaseSteps,
                       before.y() + double(key.phaseY) / kRasterPhaseSteps);
  if (found == rasters.end()) {
    if (rasters.size() >= kRastersPerDestination) {
      found = std::min_element(rasters.begin(), rasters.end(),
                               [](const ColumnRaster& a, const ColumnRaster& b) { return a.lastUse < b.lastUse; });
      *found = std::move(key);
    } else {
      found = rasters.insert(rasters.end(), std::move(key));
    }
    found->image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    found->image.fill(Qt::transparent);
    QPainter ip(&found->image);
    ip.setRenderHints(p.renderHints());
    ip.translate(origin);
    ip.scale(sx, sy);
    ip.translate(-anchor);
    drawColumn(ip, index, box, top, color);
  }
  found->lastUse = ++rasterUses;
  // Image pixels to device pixels: the raster's anchor on the column's, stretched by what the
  // size steps left over (nothing at rest, where this is a plain whole-pixel copy).
  QTransform toDevice;
  toDevice.translate(at.x(), at.y());
  toDevice.scale(device.m11() / sx, device.m22() / sy);
  toDevice.translate(-origin.x(), -origin.y());
  const QTransform base = p.worldTransform().inverted() * device;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setWorldTransform(toDevice * base.inverted());
  p.drawImage(QPointF(0, 0), found->image);
  p.restore();
}

void FloatingNavigationBar::State::paintDestination(QPainter& p, int index, const QRectF& box, const QRectF& lensLocal,
                                                    const ColorScheme& scheme, LensPart part) const {
  const double a = (index < int(leans.size()) ? leans[index]->value() : 0) * box.width() * (rtl() ? -1 : 1);
  const double scale = 1 + 0.16 * lift.value();
  const auto matrixFor = [&](double s) {
    QTransform m;
    const QPointF c = box.center();
    m.translate(a, 0);
    m.translate(c.x(), c.y());
    m.scale(s, s);
    m.translate(-c.x(), -c.y());
    return m;
  };
  const QTransform m1 = matrixFor(1);
  const QTransform m2 = matrixFor(scale);
  const auto content = [&](const QTransform& m, Color color) {
    p.save();
    p.setTransform(m, true);
    const double columnHeight = 28 + 2 + labelHeight;
    const double top = box.top() + (box.height() - columnHeight) / 2;
    paintColumn(p, index, box, top, color);
    p.restore();
  };
  const auto misses = [&](const QRectF& b) {
    return lensLocal.right() - 4 <= b.left() || b.right() <= lensLocal.left() + 4 || lensLocal.bottom() <= b.top() ||
           b.bottom() <= lensLocal.top();
  };
  // What the glyph and label cover (with room for antialiasing and overhang): a destination
  // whose content the lens wholly covers or wholly misses needs no clip to its outline.
  const double columnHeight = 28 + 2 + labelHeight;
  const double top = box.top() + (box.height() - columnHeight) / 2;
  const double textWidth =
      std::min(box.width() - 4, (index < int(labelWidths.size()) ? labelWidths[index] : box.width()) * labelScale);
  const QRectF ink = QRectF(box.center().x() - 14, top, 28, 28)
                         .united(QRectF(box.center().x() - textWidth / 2, top + 30, textWidth, labelHeight))
                         .adjusted(-2, -2, 2, 2);
  const QRectF b1 = m1.mapRect(ink);
  const QRectF b2 = m2.mapRect(ink);
  if (misses(b1) && misses(b2)) {
    if (part != LensPart::inside) content(m1, scheme.onSurfaceVariant);
    return;
  }
  const QPainterPath lensPath = capsule(lensLocal);
  // The lens and the rectangle are convex: its corners inside put all of it inside.
  const auto covered = [&](const QRectF& b) {
    return lensPath.contains(b.topLeft()) && lensPath.contains(b.topRight()) && lensPath.contains(b.bottomLeft()) &&
           lensPath.contains(b.bottomRight());
  };
  if (part != LensPart::inside && !b1.intersects(lensLocal)) {
    content(m1, scheme.onSurfaceVariant);
  } else if (part != LensPart::inside && !covered(b1)) {
    QPainterPath outside;
    outside.addRect(box.united(b1).adjusted(-2, -2, 2, 2));
    outside.addPath(lensPath);
    outside.setFillRule(Qt::OddEvenFill);
    p.save();
    p.setClipPath(outside, Qt::IntersectClip);
    content(m1, scheme.onSurfaceVariant);
    p.restore();
  }
  if (part == LensPart::outside) return;
  // The magnified content takes the dark lens glass's brightening itself: under standard glass,
  // which has no glass over it, and under the clear glass that leaves the brightening to it.
  Color tint = scheme.primary;
  if (part == LensPart::inside && scheme.brightness == Brightness::dark) {
    const double gain = ultra ? lensGain() : 1.33;
    const auto up = [gain](int c) { return std::min(255, int(std::lround(c * gain))); };
    tint = Color(qRgba(up(tint.red()), up(tint.green()), up(tint.blue()), tint.alpha()));
  }
  if (!b2.intersects(lensLocal)) return;
  if (covered(b2)) return content(m2, tint);
  p.save();
  p.setClipPath(lensPath, Qt::IntersectClip);
  content(m2, tint);
  p.restore();
}

void FloatingNavigationBar::State::paint(QPainter& p) {
  const ColorScheme& scheme = Theme::colorSchemeOf(*watcher);
  const bool dark = scheme.brightness == Brightness::dark;
  const QRectF bounds(QPointF(0, 0), owner->pillSize());
  const QTransform matrix = pillTransform();
  p.setRenderHint(QPainter::Antialiasing);

  // The surface: glass lit by the pointer's glow, or an opaque shadowed pill. The glass pane is
  // drawn at the swollen outline itself, so its backdrop stays in register.
  if (glass) {
    const QRectF pane = matrix.mapRect(bounds);
    LiquidGlassGlow g = glowValue();
    g.center = matrix.map(glowOrigin) - pane.topLeft();
    surfacePane.paint(p, pane, LiquidGlassCorners::circular(1000), LiquidGlassStyle::dock(scheme),
                      {.glow = g, .hold = QRectF(owner->rect())});
  }
  p.setTransform(matrix);
  if (!glass) {
    const double f = dark ? 3 : 1;
    paintShadows(p, bounds, scheme.shadow, f);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.surfaceForLevel(dark ? SurfaceLevel::block : SurfaceLevel::card).toQColor());
    p.drawPath(capsule(bounds));
  }
  if (destinations.empty() || !filled.value()) return;

  const DockMetrics m = metrics();
  const QRectF content = bounds.adjusted(kDockPadding, kDockPadding, -kDockPadding, -kDockPadding);
  const auto fromStart = [&](QRectF r) {
    if (rtl()) r = mirroredInWidth(r, content.width());
    return r.translated(content.topLeft());
  };
  const QRectF lensBox = owner->lensRect();

  // The resting lens: one surface level deeper, darkening as it rises; with glass a pill of the
  // secondary hue that fades out as the glass lens rises.
  const double t = std::clamp(lift.value(), 0.0, 1.0);
  Color lensFill;
  if (glass) {
    const Hct secondary = Hct::fromInt(scheme.secondary.argb());
    lensFill = Color(Hct::from(secondary.hue(), secondary.chroma(), dark ? 4 : 90).argb()).withOpacity(0.85 * (1 - t));
  } else {
    lensFill = Color::alphaBlend(scheme.onSurface.withOpacity(0.08 * t),
                                 scheme.surfaceForLevel(dark ? SurfaceLevel::inset : SurfaceLevel::block));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(lensFill.toQColor());
  p.drawPath(capsule(lensBox));

  // The hover highlight, the lens's resting size at the hover position.
  const double a = std::clamp(hoverShow.value(), 0.0, 1.0) * 0.08;
  if (a > 0) {
    const double start = m.inset + (hover.value() + 0.5) * m.pitch - m.lensWidth / 2;
    p.setBrush(scheme.onSurface.withOpacity(a).toQColor());
    p.drawPath(capsule(fromStart(QRectF(start, 0, m.lensWidth, content.height()))));
  }
}

void FloatingNavigationBar::State::paintLayer(QPainter& p, DockLayer layer, const QRect& area) {
  if (destinations.empty() || !filled.value()) return;
  const ColorScheme& scheme = Theme::colorSchemeOf(*watcher);
  const bool dark = scheme.brightness == Brightness::dark;
  const QRectF bounds(QPointF(0, 0), owner->pillSize());
  const QTransform matrix = pillTransform();
  const QRectF lensBox = owner->lensRect();
  p.setRenderHint(QPainter::Antialiasing);
  const double l = lift.value();
  switch (layer) {
    case DockLayer::glassLens: {
      if (l <= 0) return glassLensPane->clear();
      const double alpha = std::clamp((dark ? 3 : 1) * 0.055 * l, 0.0, 1.0);
      glassLensPane->paint(p, matrix.mapRect(lensBox), LiquidGlassCorners::circular(1000), glassLensStyle(scheme),
                           {.hold = QRectF(owner->rect()),
                            .wholeHold = true,
                            .shadows = {BoxShadow{scheme.shadow.withOpacity(alpha), QPointF(0, 8), 5, 0}}});
      return;
    }
    case DockLayer::lensGlass:
      lensGlassPane->paint(p, matrix.mapRect(lensBox), LiquidGlassCorners::circular(1000), lensGlassStyle(scheme),
                           {.hold = QRectF(owner->rect())});
      return;
    case DockLayer::row:
    case DockLayer::lensContent:
      break;
  }
  p.setTransform(matrix);
  const DockMetrics m = metrics();
  const QRectF content = bounds.adjusted(kDockPadding, kDockPadding, -kDockPadding, -kDockPadding);
  const auto fromStart = [&](QRectF r) {
    if (rtl()) r = mirroredInWidth(r, content.width());
    return r.translated(content.topLeft());
  };
  const LensPart part = layer == DockLayer::lensContent ? LensPart::inside
                        : contentShown()                ? LensPart::outside
                                                        : LensPart::both;
  for (int i = 0; i < count(); ++i) {
    const QRectF box = fromStart(QRectF(m.inset + i * m.pitch, 0, m.pitch, content.height()));
    // A capture of what lies behind a lens asks for a small area: destinations wholly outside
    // it, magnified and leaning as they may be, are left out.
    const QRectF reach = box.adjusted(-box.width() / 2, -box.height() / 2, box.width() / 2, box.height() / 2);
    if (!matrix.mapRect(reach).intersects(QRectF(area))) continue;
    paintDestination(p, i, box, lensBox, scheme, part);
    if (layer == DockLayer::row && focusedSlot == i && owner->hasFocus()) {
      p.save();
      p.setBrush(scheme.onSurface.withOpacity(0.1).toQColor());
      const BorderSide side = focusBorderSide(scheme);
      p.setPen(QPen(side.color.toQColor(), side.width));
      p.drawPath(capsule(box.adjusted(1, 1, -1, -1)));
      p.restore();
    }
  }
}

void FloatingNavigationBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  _s->paint(p);
}

namespace {

QPointF pillPoint(const QMouseEvent* event) {
  return event->position() - QPointF(FloatingNavigationBar::kOverflow, FloatingNavigationBar::kOverflow);
}

}  // namespace

void FloatingNavigationBar::mousePressEvent(QMouseEvent* event) {
  // Beyond the slop the press belongs to what lies under the dock.
  if (!(event->buttons() & Qt::LeftButton) || !hitSlopTarget(pillSize(), pillPoint(event))) return event->ignore();
  pointerDown(pillPoint(event), event->timestamp());
}

void FloatingNavigationBar::mouseMoveEvent(QMouseEvent* event) {
  if (_s->tracking) {
    pointerMove(pillPoint(event), event->timestamp());
  } else if (QRectF(QPointF(0, 0), pillSize()).contains(pillPoint(event))) {
    const QPointingDevice* device = event->pointingDevice();
    if (!device || device->type() != QInputDevice::DeviceType::TouchScreen) hover(pillPoint(event));
  } else if (_s->hoverOffset) {
    exit();
  }
}

void FloatingNavigationBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pointerEnd(pillPoint(event), event->timestamp(), true);
}

void FloatingNavigationBar::leaveEvent(QEvent*) {
  if (_s->hoverOffset) exit();
}

void FloatingNavigationBar::keyPressEvent(QKeyEvent* event) {
  State& s = *_s;
  if (s.count() == 0) return QWidget::keyPressEvent(event);
  const int step = (event->key() == Qt::Key_Right) == !s.rtl() ? 1 : -1;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
      s.focusedSlot = std::clamp(s.focusedSlot.value_or(s.selectedSlot()) + step, 0, s.last());
      update();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Keyboard activation reports every time, also the selected destination.
      if (s.onSelected) s.onSelected(s.focusedSlot.value_or(s.selectedSlot()));
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void FloatingNavigationBar::focusInEvent(QFocusEvent* event) {
  if (!_s->focusedSlot) _s->focusedSlot = _s->selectedSlot();
  update();
  QWidget::focusInEvent(event);
}

void FloatingNavigationBar::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void FloatingNavigationBar::resizeEvent(QResizeEvent* event) {
  _s->placeLayers();
  _s->refresh();
  _s->configurePanes();
  QWidget::resizeEvent(event);
}

void FloatingNavigationBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) update();
  QWidget::changeEvent(event);
}

bool FloatingNavigationBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int slot = dockSlotOf(_s->positionOf(QPointF(help->pos()) - QPointF(kOverflow, kOverflow)), _s->count());
    if (_s->count() > 0 && showsTooltip(slot)) {
      QToolTip::showText(help->globalPos(), _s->destinations[slot].label, this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

NavigationDock::NavigationDock(QWidget* parent) : QWidget(parent), _bar(new FloatingNavigationBar(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavigationDock::setBottomPadding(double padding) {
  _bottomPadding = padding;
  updateGeometry();
  relayout();
}

double NavigationDock::barHeight() const {
  return _bar->sizeHint().height() - 2 * FloatingNavigationBar::kOverflow;
}
double NavigationDock::bottomInset() const { return dockBottomInset(_bottomPadding); }

QSize NavigationDock::sizeHint() const {
  return {QWIDGETSIZE_MAX, int(std::ceil(barHeight() + kDockTopGap + bottomInset()))};
}

void NavigationDock::resizeEvent(QResizeEvent* event) {
  relayout();
  QWidget::resizeEvent(event);
}

void NavigationDock::relayout() {
  const double available = width() - 2 * kDockMargin;
  const double w = std::min(available, dockMaxWidth(int(_bar->destinations().size())).value_or(available));
  _bar->setPillGeometry(QRectF((width() - w) / 2, kDockTopGap, std::max(0.0, w), barHeight()).toRect());
}

QPointF NavigationDock::pillPoint(QPointF p) const {
  return p - _bar->geometry().topLeft() - QPointF(FloatingNavigationBar::kOverflow, FloatingNavigationBar::kOverflow);
}

void NavigationDock::mousePressEvent(QMouseEvent* event) {
  const QPointF local = pillPoint(event->position());
  _forwarding = (event->buttons() & Qt::LeftButton) && hitSlopTarget(_bar->size(), local).has_value();
  if (_forwarding) _bar->pointerDown(local, event->timestamp());
}

void NavigationDock::mouseMoveEvent(QMouseEvent* event) {
  if (_forwarding) _bar->pointerMove(pillPoint(event->position()), event->timestamp());
}

void NavigationDock::mouseReleaseEvent(QMouseEvent* event) {
  if (!_forwarding) return;
  _forwarding = false;
  _bar->pointerEnd(pillPoint(event->position()), event->timestamp(), true);
}

}  // namespace brisel
