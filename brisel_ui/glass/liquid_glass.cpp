#include "brisel_ui/glass/liquid_glass.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_map>
#include <variant>

#include "brisel_ui/glass/liquid_glass_capture.h"
#include "brisel_ui/glass/liquid_glass_geometry.h"
#include "brisel_ui/glass/liquid_glass_layer.h"
#include "brisel_ui/glass/liquid_glass_private.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace {

int gSuppressed = 0;

// Every pane by the widget that owns it. Panes live on the interface thread only.
std::unordered_map<const QWidget*, LiquidGlassPane*>& paneRegistry() {
  static std::unordered_map<const QWidget*, LiquidGlassPane*> registry;
  return registry;
}

CornerRadii clampedRadii(const CornerRadii& r, const QRectF& rect) {
  const double most = std::max(0.0, std::min(rect.width(), rect.height()) / 2);
  const auto clamp = [most](double v) { return std::clamp(v, 0.0, most); };
  return {clamp(r.topLeft), clamp(r.topRight), clamp(r.bottomRight), clamp(r.bottomLeft)};
}

SharedPath movedPath(const QPainterPath& path, QPointF by) {
  return std::make_shared<const QPainterPath>(path.translated(by));
}

}  // namespace

namespace detail {

QRectF paneDevice(const QWidget* owner, const QWidget* host, const QRectF& rect) {
  return rect.translated(QPointF(owner->mapTo(host, QPoint(0, 0))));
}

Color blendedVeil(const std::vector<QPointer<LiquidGlassVeil>>& veils) {
  Color color;
  for (const auto& veil : veils)
    if (veil) color = Color::alphaBlend(veil->color(), color);
  return color;
}

void adjustGlassSuppression(int by) { gSuppressed += by; }

}  // namespace detail

bool isLiquidGlassSuppressed() { return gSuppressed > 0; }

// ----- pane -----

namespace {

// The fields that decide what a capture holds; the others (tint, edges, colour filter) are
// applied when the pane is drawn.
bool sameCapture(const LiquidGlassStyle& a, const LiquidGlassStyle& b) {
  return a.blur == b.blur && a.haze == b.haze && a.hazeBlur == b.hazeBlur && a.refraction == b.refraction &&
         a.sampleMargin == b.sampleMargin && a.sampleSpread == b.sampleSpread;
}

}  // namespace

LiquidGlassPane::LiquidGlassPane(QWidget* owner) : _owner(owner), _state(std::make_unique<State>()) {
  paneRegistry()[owner] = this;
}

LiquidGlassPane::~LiquidGlassPane() {
  auto& registry = paneRegistry();
  if (auto it = registry.find(_owner); it != registry.end() && it->second == this) registry.erase(it);
}

LiquidGlassPane* LiquidGlassPane::of(const QWidget* widget) {
  const auto& registry = paneRegistry();
  const auto it = registry.find(widget);
  return it == registry.end() ? nullptr : it->second;
}

bool LiquidGlassPane::isConfigured() const { return _state->configured; }
bool LiquidGlassPane::hasBackdrop() const { return _state->hasBackdrop; }
int LiquidGlassPane::captureCount() const { return _state->captures; }
bool LiquidGlassPane::seesThrough() const { return _state->seesThrough; }
const detail::LiquidGlassLayer& LiquidGlassPane::layer() const { return _state->layer; }

LiquidGlassHost* LiquidGlassPane::_host() const { return LiquidGlassHost::_capturingHostOf(_owner); }

void LiquidGlassPane::clear() {
  *_state = State{};
}

void LiquidGlassPane::configure(const QRectF& rect, const LiquidGlassShape& shape, const LiquidGlassStyle& style,
                                const LiquidGlassPaneOptions& options) {
  State& s = *_state;
  detail::LiquidGlassLayer& layer = s.layer;
  const detail::LiquidGlassLayer before = layer;
  const bool wasConfigured = s.configured;
  if (const auto* corners = std::get_if<LiquidGlassCorners>(&shape)) {
    s.outline.reset();
    layer.radii = clampedRadii(corners->radii, rect);
    layer.path.reset();
    layer.profile = flatProfile();
    layer.goo = noGoo();
  } else if (const auto* outline = std::get_if<LiquidGlassOutline>(&shape)) {
    const bool newOutline = outline->path != s.outline || !s.outlineProfile;
    if (newOutline) {
      s.outline = outline->path;
      const QPainterPath path = outline->path ? *outline->path : QPainterPath();
      s.outlineProfile = std::make_shared<const GlassProfile>(
          detail::outlineProfile(path, QPointF(rect.width() / 2, rect.height() / 2)));
    }
    layer.radii = {};
    if (newOutline || !before.path || before.rect.topLeft() != rect.topLeft())
      layer.path = movedPath(outline->path ? *outline->path : QPainterPath(), rect.topLeft());
    layer.profile = s.outlineProfile;
    layer.goo = noGoo();
  } else {
    const auto& goo = std::get<LiquidGlassGoo>(shape);
    s.outline.reset();
    layer.radii = {};
    layer.path = movedPath(goo.path ? *goo.path : QPainterPath(), rect.topLeft());
    layer.profile = flatProfile();
    layer.goo = std::make_shared<const GlassGooBlock>(detail::gooUniforms(goo));
  }
  layer.rect = rect;
  layer.style = style;
  layer.glow = options.glow;
  layer.hold = options.hold;
  layer.holdFrost = options.holdFrost;
  layer.wholeHold = options.wholeHold;
  layer.steadyFrost = options.steadyFrost;
  layer.rim = options.rim;
  layer.group = options.group;
  layer.textColor = options.textColor;
  s.configured = true;

  LiquidGlassHost* host = _host();
  if (!host) return;
  s.seesThrough = glassSeesThrough(styleForCapture(layer.style, host->quality(), layer.steadyFrost, 1), layer.rim);
  if (s.seesThrough) {
    // Drawn over what lies under it as it is now; a capture would only repeat it.
    s.plan.reset();
    s.hazePlan.reset();
    s.backdrop = QImage();
    s.filtered = QImage();
    s.hasBackdrop = s.stale = false;
    return;
  }
  // A capture that still covers the pane is kept: only the pane's place in it moves.
  // Inside a hold the pane may also change size (a swelling dock, a rising lens): the plan
  // check below still asks for a new capture once the old one no longer covers the hold.
  const bool sameCaptureInputs = wasConfigured && sameCapture(before.style, layer.style) &&
                                 (before.rect.size() == rect.size() || layer.hold) && before.hold == layer.hold &&
                                 before.wholeHold == layer.wholeHold && before.steadyFrost == layer.steadyFrost;
  if (!s.hasBackdrop || !s.plan || !sameCaptureInputs) {
    // A capture on its way for the same inputs serves: another would only replace it.
    if (!(sameCaptureInputs && host->_isCapturing(_owner))) host->_scheduleCapture(_owner);
    return;
  }
  const QRectF device = detail::paneDevice(_owner, host, rect);
  GlassCaptureRequest request{
      .style = styleForCapture(layer.style, host->quality(), layer.steadyFrost, 1),
      .haze = false,
      .scale = 1,
      .device = device,
      .hold = layer.hold ? std::optional(layer.hold->translated(device.topLeft() - rect.topLeft())) : std::nullopt,
      .holdFrost = layer.holdFrost,
      .wholeHold = layer.wholeHold,
      .hasProgram = false,
      .hostRect = QRectF(host->rect()),
      .devicePixelRatio = host->devicePixelRatioF()};
  const auto planned = planGlassCapture(request, layer.hold ? s.plan : std::nullopt);
  if (!planned || !(planned->plan == *s.plan)) {
    host->_scheduleCapture(_owner);
    return;
  }
  const QPointF offset = device.topLeft() - rect.topLeft();
  const auto slot = glassSlotOf(1, 1, offset.x(), offset.y(), rect, *s.plan, s.slot);
  std::optional<std::array<double, 8>> hazeSlot;
  if (s.hazePlan && s.hazeSlot) hazeSlot = glassSlotOf(1, 1, offset.x(), offset.y(), rect, *s.hazePlan, *s.hazeSlot);
  s.block = glassBackdropBlock(slot, host->devicePixelRatioF(), 1, s.plan->captureBlur, hazeSlot, layer.style.haze,
                               Color());
}

void LiquidGlassPane::paint(QPainter& painter, const QRectF& rect, const LiquidGlassShape& shape,
                            const LiquidGlassStyle& style, const LiquidGlassPaneOptions& options) {
  configure(rect, shape, style, options);
  if (gSuppressed > 0) return;
  const State& s = *_state;
  const detail::LiquidGlassLayer& layer = s.layer;
  const bool corners = std::holds_alternative<LiquidGlassCorners>(shape);
  if (corners && !options.hold)
    detail::paintGlassShadows(painter, rect, layer.radii, options.shadows, &_state->shadowCache);
  if (s.seesThrough) {
    // What lies under the pane is already drawn: only the tint and the edges go over it.
    if (layer.drawsOverBackdrop())
      layer.paintFallback(painter, QImage(), GlassBackdropBlock{}, false, &_state->paintCache);
  } else if (s.hasBackdrop) {
    GlassBackdropBlock block = s.block;
    const Color veil = detail::blendedVeil(s.veils);
    block[19] = veil.red() / 255.0;
    block[20] = veil.green() / 255.0;
    block[21] = veil.blue() / 255.0;
    block[22] = veil.alpha() / 255.0;
    State& state = *_state;
    const std::pair<double, double> filter{layer.style.saturation, layer.style.brightness};
    if (state.filteredFrom != s.backdrop.cacheKey() || state.filteredBy != filter || state.filtered.isNull()) {
      // Only the main capture at the top is filtered; the haze capture below it stays as it is.
      state.filtered = s.backdrop.copy();
      QPainter part(&state.filtered);
      part.setCompositionMode(QPainter::CompositionMode_Source);
      part.drawImage(QPoint(0, 0), detail::saturated(s.backdrop.copy(s.slot), filter.first, filter.second));
      part.end();
      state.filteredFrom = s.backdrop.cacheKey();
      state.filteredBy = filter;
    }
    layer.paintFallback(painter, state.filtered, block, false, &state.paintCache);
  } else if (!s.offHost) {
    layer.paintStandalone(painter, &_state->paintCache);
  }
  if (options.hold)
    detail::paintGlassShadows(painter, rect, corners ? layer.radii : CornerRadii{}, options.shadows,
                              &_state->shadowCache);
}

// ----- pane widget -----

LiquidGlass::LiquidGlass(QWidget* parent)
    : QWidget(parent), _pane(std::make_unique<LiquidGlassPane>(this)), _tickers(new WidgetTickerProvider(this)) {
  _highlight = std::make_unique<AnimationController>(
      *_tickers, std::chrono::duration_cast<AnimationController::Duration>(kHighlightIn));
  _highlightListener = _highlight->addListener([this] { _changed(); });
  _configure();
}

LiquidGlass::~LiquidGlass() {
  _highlightListener.cancel();
  _highlight.reset();
}

void LiquidGlass::_changed() {
  ++_repaints;
  _configure();
  update();
}

void LiquidGlass::setStyle(const LiquidGlassStyle& style) { _set(_style, style); }

void LiquidGlass::setBorderRadius(std::optional<CornerRadii> radii) { _set(_radii, radii); }

void LiquidGlass::setClipper(std::shared_ptr<const Clipper> clipper) {
  if (clipper == _clipper) return;
  const bool sameMorph = clipper && _clipper && typeid(*clipper) == typeid(*_clipper) && clipper->progress() &&
                         clipper->progress() == _clipper->progress();
  _clipper = std::move(clipper);
  if (sameMorph) return;
  _outline.reset();
  _changed();
}

void LiquidGlass::setShadows(BoxShadows shadows) {
  if (shadows == _shadows) return;
  _shadows = std::move(shadows);
  _outline.reset();
  _changed();
}

void LiquidGlass::setRim(std::optional<LiquidGlassRim> rim) { _set(_rim, rim); }

void LiquidGlass::setHold(std::optional<QRectF> hold) { _set(_hold, hold); }

void LiquidGlass::setSteadyFrost(bool steady) { _set(_steadyFrost, steady); }

void LiquidGlass::setTextColor(std::optional<Color> color) { _set(_textColor, color); }

void LiquidGlass::setGlow(std::optional<LiquidGlassGlow> glow) { _set(_glow, glow); }

void LiquidGlass::setHighlighted(bool highlighted) {
  _fading = !highlighted;
  const auto duration = highlighted ? kHighlightIn : kHighlightOut;
  _highlight->animateTo(highlighted ? 1 : 0, std::chrono::duration_cast<AnimationController::Duration>(duration),
                        curves::kEaseOut);
}

void LiquidGlass::setHighlight(double value) {
  if (value == 0) _glowCenter.reset();
  if (value == _highlight->value()) return;
  _highlight->setValue(value);
}

double LiquidGlass::highlight() const { return _highlight->value(); }

void LiquidGlass::setChild(QWidget* child) { adoptChild(this, _child, child, paneRect().toAlignedRect()); }

QRectF LiquidGlass::paneRect() const {
  const double extent = std::ceil(shadowsExtent(_shadows));
  return QRectF(rect()).adjusted(extent, extent, -extent, -extent);
}

LiquidGlassGlow LiquidGlass::currentGlow() const {
  if (_glow) return *_glow;
  const QSizeF size = paneRect().size();
  const double press = _highlight->value();
  const double base = size.height() / std::sqrt(2.0);
  return {.center = _glowCenter.value_or(QPointF(size.width() / 2, size.height() / 2)),
          .radius = _fading ? base * (1 + 3 * (1 - press)) : base,
          .intensity = 0.16 * press,
          .bias = 0};
}

LiquidGlassShape LiquidGlass::_shape() const {
  const QRectF pane = paneRect();
  if (_clipper) {
    if (!_outline || _outline->first != pane.size())
      _outline.emplace(pane.size(), std::make_shared<const QPainterPath>(_clipper->pathFor(pane.size())));
    return LiquidGlassOutline{_outline->second};
  }
  return LiquidGlassCorners{_radii.value_or(CornerRadii::circular(std::min(pane.width(), pane.height()) / 2))};
}

LiquidGlassPaneOptions LiquidGlass::_options() const {
  return {.glow = currentGlow(),
          .group = LiquidGlassGroup::tokenOf(this),
          .hold = _hold,
          .holdFrost = std::nullopt,
          .rim = _rim,
          .shadows = _shadows,
          .steadyFrost = _steadyFrost,
          .textColor = _textColor};
}

void LiquidGlass::_configure() {
  const QRectF pane = paneRect();
  if (pane.width() <= 0 || pane.height() <= 0) {
    _pane->clear();
    return;
  }
  _pane->configure(pane, _shape(), _style, _options());
}

void LiquidGlass::paintEvent(QPaintEvent*) {
  const QRectF pane = paneRect();
  if (pane.width() <= 0 || pane.height() <= 0) {
    _pane->clear();
    return;
  }
  QPainter painter(this);
  _pane->paint(painter, pane, _shape(), _style, _options());
}

void LiquidGlass::showEvent(QShowEvent*) {
  // The group above may have changed while hidden.
  _configure();
}

void LiquidGlass::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(paneRect().toAlignedRect());
  _configure();
}

void LiquidGlass::mousePressEvent(QMouseEvent* event) {
  _glowCenter = event->position() - paneRect().topLeft();
  if (_highlight->value() > 0) _changed();
  QWidget::mousePressEvent(event);
}

void LiquidGlass::mouseMoveEvent(QMouseEvent* event) {
  _glowCenter = event->position() - paneRect().topLeft();
  if (_highlight->value() > 0) _changed();
  QWidget::mouseMoveEvent(event);
}

void LiquidGlass::mouseReleaseEvent(QMouseEvent* event) {
  if (_highlight->value() == 0) _glowCenter.reset();
  QWidget::mouseReleaseEvent(event);
}

// ----- pressed glass -----

PressedGlass::PressedGlass(QWidget* owner, std::function<QRectF()> paneRect)
    : QObject(owner),
      _owner(owner),
      _paneRect(std::move(paneRect)),
      _pane(std::make_unique<LiquidGlassPane>(owner)),
      _tickers(new WidgetTickerProvider(owner)) {
  _highlight = std::make_unique<AnimationController>(
      *_tickers, std::chrono::duration_cast<AnimationController::Duration>(LiquidGlass::kHighlightIn));
  _repaint = _highlight->addListener([this] { _owner->update(); });
  owner->installEventFilter(this);
}

PressedGlass::~PressedGlass() {
  _repaint.cancel();
  _owner->removeEventFilter(this);
  _highlight.reset();
  delete _tickers;
}

void PressedGlass::setPressed(bool pressed) {
  if (pressed == _pressed) return;
  _pressed = pressed;
  const auto duration = pressed ? LiquidGlass::kHighlightIn : LiquidGlass::kHighlightOut;
  _highlight->animateTo(pressed ? 1 : 0, std::chrono::duration_cast<AnimationController::Duration>(duration),
                        curves::kEaseOut);
}

double PressedGlass::highlight() const { return _highlight->value(); }

LiquidGlassGlow PressedGlass::glow(QSizeF size) const {
  const double press = _highlight->value();
  const double base = size.height() / std::sqrt(2.0);
  return {.center = _center.value_or(QPointF(size.width() / 2, size.height() / 2)),
          .radius = _pressed ? base : base * (1 + 3 * (1 - press)),
          .intensity = 0.16 * press,
          .bias = 0};
}

bool PressedGlass::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
      _center = static_cast<QMouseEvent*>(event)->position() - _paneRect().topLeft();
      if (_highlight->value() > 0) _owner->update();
      break;
    case QEvent::MouseButtonRelease:
      if (_highlight->value() == 0) _center.reset();
      break;
    default:
      break;
  }
  return false;
}

// ----- button backgrounds -----

namespace {

PressedGlass* glassOf(StyledButton& button) { return childOfType<PressedGlass>(&button, Qt::FindDirectChildrenOnly); }

class GlassBackground final : public ButtonBackgroundBuilder {
 public:
  explicit GlassBackground(std::function<LiquidGlassStyle(const WidgetStates&)> styleFor)
      : _styleFor(std::move(styleFor)) {}

  void attach(StyledButton& button, bool on) const override {
    PressedGlass* glass = glassOf(button);
    if (on && !glass) new PressedGlass(&button, [b = &button] { return b->surfaceRect(); });
    if (!on) delete glass;
  }

  void update(StyledButton& button, const WidgetStates& states) const override {
    PressedGlass* glass = glassOf(button);
    if (!glass) return;
    glass->setPressed(states.pressed);
    // Planned before the first paint, so the host can capture in time.
    const QRectF surface = button.surfaceRect();
    if (surface.width() > 0 && surface.height() > 0)
      glass->pane().configure(surface, shapeFor(button, surface), _styleFor(states), {.glow = glass->glow(surface.size())});
  }

  void paint(QPainter& painter, StyledButton& button, const QRectF& surface, const WidgetStates& states) const override {
    PressedGlass* glass = glassOf(button);
    if (!glass) return;
    if (surface.width() <= 0 || surface.height() <= 0) {
      glass->pane().clear();
      return;
    }
    glass->pane().paint(painter, surface, shapeFor(button, surface), _styleFor(states), {.glow = glass->glow(surface.size())});
  }

 private:
  static LiquidGlassShape shapeFor(const StyledButton& button, const QRectF& surface) {
    // Corners no larger than half the shorter side.
    const double most = std::min(surface.width(), surface.height()) / 2;
    CornerRadii radii = button.shape();
    for (double* r : {&radii.topLeft, &radii.topRight, &radii.bottomRight, &radii.bottomLeft}) *r = std::min(*r, most);
    return LiquidGlassCorners{radii};
  }

  std::function<LiquidGlassStyle(const WidgetStates&)> _styleFor;
};

}  // namespace

ButtonBackground LiquidGlass::backgroundBuilder(std::function<LiquidGlassStyle(const WidgetStates&)> styleFor) {
  return std::make_shared<GlassBackground>(std::move(styleFor));
}

// ----- paint layer -----

GlassPaintLayer::GlassPaintLayer(QWidget* parent, Paint paint)
    : QWidget(parent), _paint(std::move(paint)), _pane(this) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlassPaintLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  _paint(p, _pane);
}

}  // namespace brisel
