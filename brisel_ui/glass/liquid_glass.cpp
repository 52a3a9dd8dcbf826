#include "brisel_ui/glass/liquid_glass.h"

#include <QApplication>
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
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "platform/async/background.h"

namespace brisel {

namespace {

bool gCapturesInBackground = true;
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

QRectF paneDevice(const QWidget* owner, const QWidget* host, const QRectF& rect) {
  return rect.translated(QPointF(owner->mapTo(host, QPoint(0, 0))));
}

// What the background blur gets: the atlas of one level, its bands, and per capture the
// slots to cut out.
struct BakeItem {
  QRect slot;
  std::optional<QRect> hazeSlot;
};

struct BakeJob {
  QImage atlas;
  std::vector<std::pair<QRect, double>> bands;
  std::vector<BakeItem> items;
};

// One image per capture: the main capture, with the haze capture below it.
std::vector<QImage> bake(BakeJob job) {
  for (const auto& [rect, sigma] : job.bands) gaussianBlur(job.atlas, rect, sigma);
  std::vector<QImage> out;
  out.reserve(job.items.size());
  for (const BakeItem& item : job.items) {
    const QImage main = job.atlas.copy(item.slot);
    if (!item.hazeSlot) {
      out.push_back(main);
      continue;
    }
    QImage both(std::max(item.slot.width(), item.hazeSlot->width()), item.slot.height() + item.hazeSlot->height(),
                QImage::Format_ARGB32_Premultiplied);
    both.fill(Qt::transparent);
    QPainter painter(&both);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, main);
    painter.drawImage(QPoint(0, item.slot.height()), job.atlas, *item.hazeSlot);
    painter.end();
    out.push_back(both);
  }
  return out;
}

// Makes `child` the one content of `owner`, laid over `geometry`; the old content goes.
Color blendedVeil(const std::vector<QPointer<LiquidGlassVeil>>& veils) {
  Color color;
  for (const auto& veil : veils)
    if (veil) color = Color::alphaBlend(veil->color(), color);
  return color;
}

}  // namespace

namespace detail {
void adjustGlassSuppression(int by) { gSuppressed += by; }
}  // namespace detail

bool isLiquidGlassSuppressed() { return gSuppressed > 0; }

// ----- fade: what composes its content now -----

namespace {

// A fade that composes its content: its content draws only while the fade draws it, and the
// backgrounds that content would fill itself are filled then.
struct ComposedFade {
  bool composing = false;
  std::vector<QPointer<QWidget>> filled;
  std::vector<QPointer<QWidget>> opaque;
};

std::unordered_map<const QWidget*, ComposedFade>& composedFades() {
  static std::unordered_map<const QWidget*, ComposedFade> fades;
  return fades;
}

bool fillsWhileComposed(const QWidget* w) {
  for (const auto& [fade, state] : composedFades())
    if (std::find(state.filled.begin(), state.filled.end(), w) != state.filled.end()) return true;
  return false;
}

// Lets paint events of content under a composed fade through only while that fade composes.
class FadePaintGate final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    const auto& fades = composedFades();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
      const auto it = fades.find(p);
      if (it == fades.end()) continue;
      if (!it->second.composing) return true;
      if (fillsWhileComposed(w)) {
        QPainter painter(w);
        painter.setClipRegion(static_cast<QPaintEvent*>(event)->region());
        painter.fillRect(w->rect(), w->palette().brush(w->backgroundRole()));
      }
      return false;
    }
    return false;
  }
};

QPointer<FadePaintGate>& fadePaintGate() {
  static QPointer<FadePaintGate> gate;
  return gate;
}

// While it lives, the fade of `fade` (when composed) draws its content.
class Composing {
 public:
  explicit Composing(const QWidget* fade) : _fade(fade) {
    if (ComposedFade* state = find()) _was = std::exchange(state->composing, true);
  }
  ~Composing() {
    if (ComposedFade* state = find()) state->composing = _was;
  }
  Composing(const Composing&) = delete;
  Composing& operator=(const Composing&) = delete;

 private:
  // Looked up each time: the fade may stop composing meanwhile.
  ComposedFade* find() const {
    const auto it = composedFades().find(_fade);
    return it == composedFades().end() ? nullptr : &it->second;
  }

  const QWidget* _fade;
  bool _was = false;
};

}  // namespace

// ----- pane -----

struct LiquidGlassPane::State {
  detail::LiquidGlassLayer layer;
  bool configured = false;
  // The outline last measured, and its profile.
  SharedPath outline;
  std::shared_ptr<const GlassProfile> outlineProfile;
  // The last capture: its plan, image, where the pane lies in it, and veils above it.
  std::optional<GlassCapturePlan> plan;
  std::optional<GlassCapturePlan> hazePlan;
  QImage backdrop;
  GlassBackdropBlock block{};
  QRect slot;
  std::optional<QRect> hazeSlot;
  bool hasBackdrop = false;
  // Its capture no longer serves: the next capture pass takes it again.
  bool stale = false;
  // A clear pane shows what lies under it unchanged: it needs no capture.
  bool seesThrough = false;
  // Captures taken for this pane so far.
  int captures = 0;
  // Off the host: shows nothing until captured again.
  bool offHost = false;
  std::vector<QPointer<LiquidGlassVeil>> veils;
  detail::GlassPaintCache paintCache;
  detail::GlassShadowCache shadowCache;
  // The backdrop through the style's colour filter, for the backdrop and filter it was made from.
  QImage filtered;
  qint64 filteredFrom = 0;
  std::pair<double, double> filteredBy{1, 1};
};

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
  const QRectF device = paneDevice(_owner, host, rect);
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
    const Color veil = blendedVeil(s.veils);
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

// ----- host -----

struct LiquidGlassHost::Capture {
  QPointer<QWidget> owner;
  // Taken in this pass; the others keep their capture and are only drawn in the backdrops.
  bool needed = true;
  LiquidGlassStyle style;
  QRectF device;
  GlassPlanned planned;
  std::optional<GlassPlanned> haze;
  int level = 0;
  QRect slot;
  std::optional<QRect> hazeSlot;
  std::vector<QPointer<LiquidGlassVeil>> veils;
};

namespace {

// Draws what lies behind one pane: the host and its descendants in paint order up to the
// pane; panes of lower levels as they now look, panes not yet captured left out; a veil that
// covers the whole capture is kept aside as a colour.
class Replay {
 public:
  Replay(QPainter& painter, const QWidget* target, int level, const QRectF& captureRect,
         const std::unordered_map<const QWidget*, int>& levels)
      : _painter(painter), _target(target), _level(level), _captureRect(captureRect), _levels(levels) {}

  void run(QWidget* host) { visit(host, QPoint(0, 0), true); }
  std::vector<QPointer<LiquidGlassVeil>> takeVeils() { return std::move(_veils); }

 private:
  // Whether `w` owns a pane that is not drawn yet at this level.
  bool isUncapturedPane(const QWidget* w) const {
    const auto it = _levels.find(w);
    return it != _levels.end() && it->second >= _level;
  }
  bool holdsPanes(const QWidget* w) const {
    return std::any_of(_levels.begin(), _levels.end(), [w](const auto& entry) { return w->isAncestorOf(entry.first); });
  }

  // Only widgets that fill their background draw it: a plain container is see-through.
  static QWidget::RenderFlags backgroundOf(const QWidget* w) {
    return w->autoFillBackground() ? QWidget::RenderFlags(QWidget::DrawWindowBackground) : QWidget::RenderFlags();
  }

  void flushVeils() {
    if (_veils.empty()) return;
    _painter.fillRect(_captureRect, blendedVeil(_veils).toQColor());
    _veils.clear();
  }

  void drawSelf(QWidget* w, QPoint at) { draw(w, at, backgroundOf(w)); }
  void drawWhole(QWidget* w, QPoint at) { draw(w, at, backgroundOf(w) | QWidget::DrawChildren); }

  // Only the part of the widget inside the capture, through a painter that only translates:
  // widgets render themselves reliably that way.
  void draw(QWidget* w, QPoint at, QWidget::RenderFlags flags) {
    flushVeils();
    const QRect part = _captureRect.translated(-QPointF(at)).toAlignedRect().intersected(w->rect());
    if (part.isEmpty()) return;
    w->render(&_painter, at + part.topLeft(), QRegion(part), flags);
  }

  // Returns whether the target was reached.
  bool visit(QWidget* w, QPoint at, bool isRoot) {
    // A fade draws nothing of its own: what it holds is drawn at its alpha, as it composes it.
    const auto* fade = isRoot ? nullptr : dynamic_cast<const LiquidGlassFade*>(w);
    std::optional<Composing> composing;
    if (fade) {
      _painter.setOpacity(_painter.opacity() * fade->alpha() / 255.0);
      composing.emplace(fade);
    } else if (isRoot || !isUncapturedPane(w)) {
      drawSelf(w, at);
    }
    for (QObject* object : w->children()) {
      if (!object->isWidgetType()) continue;
      auto* child = static_cast<QWidget*>(object);
      if (child->isWindow() || child->isHidden()) continue;
      const QPoint childAt = at + child->pos();
      const QRectF area(childAt, QSizeF(child->size()));
      if (child == _target) return true;
      if (child->isAncestorOf(_target)) {
        _painter.save();
        _painter.setClipRect(area, Qt::IntersectClip);
        const bool found = visit(child, childAt, false);
        _painter.restore();
        if (found) return true;
        continue;
      }
      if (!area.intersects(_captureRect)) continue;
      if (auto* veil = dynamic_cast<LiquidGlassVeil*>(child); veil && area.contains(_captureRect)) {
        _veils.emplace_back(veil);
        continue;
      }
      if (auto* backdrop = dynamic_cast<LiquidGlassBackdrop*>(child)) {
        flushVeils();
        _painter.drawPixmap(childAt, backdrop->picture());
        continue;
      }
      if (isUncapturedPane(child)) continue;
      if (_levels.count(child) == 0 && holdsPanes(child)) {
        _painter.save();
        _painter.setClipRect(area, Qt::IntersectClip);
        visit(child, childAt, false);
        _painter.restore();
        continue;
      }
      drawWhole(child, childAt);
    }
    return false;
  }

  QPainter& _painter;
  const QWidget* _target;
  int _level;
  QRectF _captureRect;
  const std::unordered_map<const QWidget*, int>& _levels;
  std::vector<QPointer<LiquidGlassVeil>> _veils;
};

QCoro::Task<> bakeInBackground(QPointer<LiquidGlassHost> host, BakeJob job,
                               std::function<void(std::vector<QImage>)> done) {
  auto baking = korvel::async::runInBackground(&bake, std::move(job));
  std::vector<QImage> images = co_await std::move(baking);
  if (!host) co_return;
  done(std::move(images));
}

}  // namespace

LiquidGlassHost::LiquidGlassHost(QWidget* parent, bool enabled)
    : QWidget(parent), _enabled(enabled), _watcher(new ScopeWatcher(this, [this] {
        const LiquidGlassQuality quality = glassQualityOf(*_watcher);
        if (quality == _quality) return;
        _quality = quality;
        invalidateBackdrop();
      })) {
  _watcher->refreshNow();
}

LiquidGlassHost::~LiquidGlassHost() = default;

bool LiquidGlassHost::setCapturesInBackground(bool inBackground) {
  return std::exchange(gCapturesInBackground, inBackground);
}

void LiquidGlassHost::setGlassEnabled(bool enabled) {
  if (_enabled == enabled) return;
  _enabled = enabled;
  ++_generation;
  // Panes below go to another host, or draw alone.
  for (QWidget* w : findChildren<QWidget*>())
    if (LiquidGlassPane* pane = LiquidGlassPane::of(w)) {
      pane->_state->hasBackdrop = false;
      pane->_state->offHost = false;
      w->update();
      if (LiquidGlassHost* other = pane->_host()) other->_scheduleCapture();
    }
  if (_enabled) _scheduleCapture();
}

void LiquidGlassHost::setChild(QWidget* child) {
  if (!adoptChild(this, _child, child, rect())) return;
  invalidateBackdrop();
}

LiquidGlassHost* LiquidGlassHost::_capturingHostOf(const QWidget* widget) {
  LiquidGlassHost* found = nullptr;
  for (QWidget* p = widget ? widget->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto* host = dynamic_cast<LiquidGlassHost*>(p); host && host->_enabled) found = host;
  return found;
}

void LiquidGlassHost::showEvent(QShowEvent*) { invalidateBackdrop(); }

void LiquidGlassHost::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
  invalidateBackdrop();
}

void LiquidGlassHost::invalidateBackdrop() {
  if (LiquidGlassHost* above = _capturingHostOf(this)) above->_scheduleCapture();
  else if (_enabled) _scheduleCapture();
}

void LiquidGlassHost::_scheduleCapture(const QWidget* owner) {
  if (owner) {
    if (LiquidGlassPane* pane = LiquidGlassPane::of(owner)) pane->_state->stale = true;
  } else {
    _everything = true;
  }
  if (_scheduled) return;
  _scheduled = true;
  // A posted call: one capture for everything that changed in this turn.
  QMetaObject::invokeMethod(
      this,
      [this] {
        _scheduled = false;
        // A host inside an enabled host leaves everything to that one.
        if (_enabled && isVisible() && !_capturingHostOf(this)) _renderPanes(gCapturesInBackground);
      },
      Qt::QueuedConnection);
}

void LiquidGlassHost::captureNow() { _renderPanes(false); }

bool LiquidGlassHost::_isCapturing(const QWidget* owner) const {
  return _pending && std::any_of(_pending->begin(), _pending->end(),
                                 [owner](const Capture& c) { return c.owner == owner && c.needed; });
}

std::vector<LiquidGlassHost::Capture> LiquidGlassHost::_collect() {
  std::vector<Capture> captures;
  // Depth first in paint order: parents before children, earlier siblings first.
  std::vector<QWidget*> stack;
  const auto pushChildren = [&stack](QWidget* w) {
    const QObjectList& children = w->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if ((*it)->isWidgetType()) stack.push_back(static_cast<QWidget*>(*it));
  };
  pushChildren(this);
  while (!stack.empty()) {
    QWidget* w = stack.back();
    stack.pop_back();
    if (w->isWindow() || w->isHidden()) continue;
    if (LiquidGlassPane* pane = LiquidGlassPane::of(w); pane && pane->isConfigured() && !pane->seesThrough()) {
      const detail::LiquidGlassLayer& layer = pane->layer();
      Capture c;
      c.owner = w;
      c.style = styleForCapture(layer.style, _quality, layer.steadyFrost, 1);
      c.device = paneDevice(w, this, layer.rect);
      captures.push_back(std::move(c));
    }
    // Nested hosts leave their panes to this one while it is enabled.
    pushChildren(w);
  }
  return captures;
}

void LiquidGlassHost::_renderPanes(bool inBackground) {
  const bool everything = std::exchange(_everything, false);
  // A pass still under way is replaced: what it was taking is taken in this one.
  std::vector<const QWidget*> unfinished;
  if (_pending)
    for (const Capture& c : *_pending)
      if (c.needed) unfinished.push_back(c.owner);
  std::vector<Capture> planned;
  for (Capture& c : _collect()) {
    LiquidGlassPane* pane = LiquidGlassPane::of(c.owner);
    const detail::LiquidGlassLayer& layer = pane->layer();
    GlassCaptureRequest request{
        .style = c.style,
        .haze = false,
        .scale = 1,
        .device = c.device,
        .hold = layer.hold ? std::optional(layer.hold->translated(c.device.topLeft() - layer.rect.topLeft()))
                           : std::nullopt,
        .holdFrost = layer.holdFrost,
        .wholeHold = layer.wholeHold,
        .hasProgram = false,
        .hostRect = QRectF(rect()),
        .devicePixelRatio = devicePixelRatioF()};
    auto& state = *pane->_state;
    const auto main = planGlassCapture(request, layer.hold ? state.plan : std::nullopt);
    if (!main) {
      state.plan.reset();
      state.hazePlan.reset();
      state.hasBackdrop = false;
      state.offHost = true;
      c.owner->update();
      continue;
    }
    c.planned = *main;
    if (c.style.haze > 0) {
      request.haze = true;
      c.haze = planGlassCapture(request, layer.hold ? state.hazePlan : std::nullopt);
    }
    c.needed = everything || state.stale || !state.hasBackdrop || !state.plan || !(*state.plan == main->plan) ||
               (c.haze && !(state.hazePlan && *state.hazePlan == c.haze->plan)) ||
               std::find(unfinished.begin(), unfinished.end(), c.owner.data()) != unfinished.end();
    state.stale = false;
    planned.push_back(std::move(c));
  }
  std::vector<GlassLevelInput> inputs;
  for (const Capture& c : planned) {
    const LiquidGlassPane* pane = LiquidGlassPane::of(c.owner);
    inputs.push_back({c.device, c.planned.sampleRect, pane->layer().group});
  }
  const std::vector<int> levels = glassLevels(inputs);
  for (std::size_t i = 0; i < planned.size(); ++i) planned[i].level = levels[i];
  // A pane that sees a pane captured again is captured again too; the others keep theirs.
  for (std::size_t i = 0; i < planned.size(); ++i)
    for (std::size_t j = 0; j < i && !planned[i].needed; ++j)
      if (planned[j].needed && planned[j].level < planned[i].level &&
          inputs[j].device.intersects(inputs[i].sampleRect))
        planned[i].needed = true;
  if (std::none_of(planned.begin(), planned.end(), [](const Capture& c) { return c.needed; })) return;
  const int generation = ++_generation;
  _pending = std::make_unique<std::vector<Capture>>(std::move(planned));
  _continueFrom(0, generation, inBackground);
}

void LiquidGlassHost::_continueFrom(int level, int generation, bool inBackground) {
  if (generation != _generation || !_pending) return;
  std::vector<Capture>& captures = *_pending;
  const bool more =
      std::any_of(captures.begin(), captures.end(), [level](const Capture& c) { return c.needed && c.level >= level; });
  if (!more) {
    _pending.reset();
    ++_captureCount;
    return;
  }
  _bakeLevel(level, captures, inBackground, generation);
}

void LiquidGlassHost::_bakeLevel(int level, std::vector<Capture>& captures, bool inBackground, int generation) {
  // The captures of this level, each followed by its haze capture.
  std::vector<GlassCapturePlan> plans;
  std::vector<std::pair<std::size_t, bool>> owners;
  for (std::size_t i = 0; i < captures.size(); ++i) {
    if (captures[i].level != level || !captures[i].owner || !captures[i].needed) continue;
    plans.push_back(captures[i].planned.plan);
    owners.emplace_back(i, false);
    if (captures[i].haze) {
      plans.push_back(captures[i].haze->plan);
      owners.emplace_back(i, true);
    }
  }
  const GlassAtlasLayout layout = layoutGlassAtlas(plans);
  QImage atlas(layout.size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  atlas.fill(Qt::transparent);
  std::unordered_map<const QWidget*, int> paneLevels;
  for (const Capture& c : captures)
    if (c.owner) paneLevels[c.owner] = c.level;
  {
    QPainter atlasPainter(&atlas);
    atlasPainter.setCompositionMode(QPainter::CompositionMode_Source);
    for (std::size_t k = 0; k < plans.size(); ++k) {
      const auto [index, haze] = owners[k];
      Capture& c = captures[index];
      const GlassCapturePlan& plan = plans[k];
      const QRect slot = layout.slotRects[k];
      if (haze)
        c.hazeSlot = slot;
      else
        c.slot = slot;
      // Each capture on an image of its own: a widget that replaces its painter's clip while
      // it paints cannot reach the other slots of the atlas.
      const double dpr = devicePixelRatioF();
      const QRect area = plan.captureRect.toAlignedRect();
      QImage picture((QSizeF(area.size()) * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
      picture.setDevicePixelRatio(dpr);
      picture.fill(Qt::transparent);
      {
        QPainter painter(&picture);
        painter.translate(-QPointF(area.topLeft()));
        Replay replay(painter, c.owner, level, QRectF(area), paneLevels);
        replay.run(this);
        if (!haze) c.veils = replay.takeVeils();
      }
      // Down to the capture's pixel scale; averaging adds the half pixel of blur the plan counts on.
      picture.setDevicePixelRatio(1);
      if (picture.size() != plan.pixelSize)
        picture = picture.scaled(plan.pixelSize.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      atlasPainter.drawImage(slot.topLeft(), picture);
    }
  }
  BakeJob job{.atlas = atlas, .bands = {}, .items = {}};
  for (const GlassBand& band : layout.bands) job.bands.emplace_back(band.rect, band.sigma);
  for (std::size_t k = 0; k < owners.size(); ++k) {
    if (owners[k].second) continue;
    const Capture& c = captures[owners[k].first];
    job.items.push_back({.slot = c.slot, .hazeSlot = c.haze ? c.hazeSlot : std::nullopt});
  }
  if (!inBackground) {
    _drawLevel(level, atlas, captures, bake(std::move(job)));
    _continueFrom(level + 1, generation, inBackground);
    return;
  }
  QPointer<LiquidGlassHost> self(this);
  auto task = bakeInBackground(self, std::move(job), [this, level, generation, atlas](std::vector<QImage> images) {
    if (generation != _generation || !_pending) return;
    _drawLevel(level, atlas, *_pending, std::move(images));
    _continueFrom(level + 1, generation, true);
  });
  Q_UNUSED(task);
}

void LiquidGlassHost::_drawLevel(int level, const QImage&, std::vector<Capture>& captures, std::vector<QImage> images) {
  std::size_t next = 0;
  for (Capture& c : captures) {
    if (c.level != level || !c.owner || !c.needed) continue;
    QImage image = next < images.size() ? images[next] : QImage();
    ++next;
    LiquidGlassPane* pane = LiquidGlassPane::of(c.owner);
    if (!pane) continue;
    auto& state = *pane->_state;
    const detail::LiquidGlassLayer& layer = state.layer;
    // The pane's own image holds the main capture at its top-left and the haze one below.
    state.slot = QRect(QPoint(0, 0), c.planned.plan.pixelSize);
    state.hazeSlot = c.haze ? std::optional(QRect(QPoint(0, c.planned.plan.pixelSize.height()), c.haze->plan.pixelSize))
                            : std::nullopt;
    state.plan = c.planned.plan;
    state.hazePlan = c.haze ? std::optional(c.haze->plan) : std::nullopt;
    const QPointF offset = c.device.topLeft() - layer.rect.topLeft();
    const auto slot = glassSlotOf(1, 1, offset.x(), offset.y(), layer.rect, *state.plan, state.slot);
    std::optional<std::array<double, 8>> hazeSlot;
    if (c.haze) hazeSlot = glassSlotOf(1, 1, offset.x(), offset.y(), layer.rect, c.haze->plan, *state.hazeSlot);
    state.block = glassBackdropBlock(slot, devicePixelRatioF(), 1, state.plan->captureBlur, hazeSlot, c.style.haze,
                                     Color());
    state.backdrop = std::move(image);

    state.veils = c.veils;
    ++state.captures;
    state.hasBackdrop = true;
    state.offHost = false;
    c.owner->update();
  }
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
          .steadyFrost = _steadyFrost};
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

// ----- fade -----

LiquidGlassFade::LiquidGlassFade(QWidget* parent) : QWidget(parent) {}

LiquidGlassFade::~LiquidGlassFade() {
  _follow.cancel();
  _setComposed(false);
}

void LiquidGlassFade::setChild(QWidget* child) {
  if (_child == child) return;
  _setComposed(false);
  adoptChild(this, _child, child, rect(), alpha() > 0);
  _handleOpacity();
}

void LiquidGlassFade::setOpacity(double opacity) {
  const double clamped = std::clamp(opacity, 0.0, 1.0);
  if (clamped == _opacity) return;
  _opacity = clamped;
  _handleOpacity();
}

void LiquidGlassFade::setOpacityAnimation(AnimationController* animation) {
  _follow = animation ? animation->addListener([this, animation] { setOpacity(animation->value()); })
                      : korvel::Subscription();
  if (animation) setOpacity(animation->value());
}

int LiquidGlassFade::alpha() const { return int(std::lround(_opacity * 255)); }

void LiquidGlassFade::_handleOpacity() {
  update();
  if (!_child) return;
  const int a = alpha();
  _setComposed(a > 0 && a < 255);
  const bool shown = a > 0;
  if (shown == !_child->isHidden()) return;
  _child->setVisible(shown);
  // Whatever changed behind the panes while they were hidden: capture again.
  if (shown)
    if (LiquidGlassHost* host = LiquidGlassHost::_capturingHostOf(_child)) host->_scheduleCapture();
}

void LiquidGlassFade::_setComposed(bool composed) {
  if (composed == _composed) return;
  _composed = composed;
  auto& fades = composedFades();
  if (composed) {
    ComposedFade& drawn = fades[this];
    if (!fadePaintGate()) {
      fadePaintGate() = new FadePaintGate(qApp);
      qApp->installEventFilter(fadePaintGate());
    }
    // Content that fills its background or claims its area opaque would otherwise be drawn
    // over the composed picture, or keep the window from painting below it: while composed,
    // its background is filled as the fade draws it.
    QList<QWidget*> content = _child->findChildren<QWidget*>();
    content.prepend(_child);
    for (QWidget* w : content) {
      if (w->autoFillBackground()) {
        w->setAutoFillBackground(false);
        drawn.filled.emplace_back(w);
      }
      if (w->testAttribute(Qt::WA_OpaquePaintEvent)) {
        w->setAttribute(Qt::WA_OpaquePaintEvent, false);
        drawn.opaque.emplace_back(w);
      }
    }
  } else {
    const ComposedFade drawn = std::move(fades[this]);
    fades.erase(this);
    if (fades.empty() && fadePaintGate()) delete fadePaintGate().data();
    for (const QPointer<QWidget>& w : drawn.filled)
      if (w) w->setAutoFillBackground(true);
    // The window does not paint below them any more: they paint themselves again.
    for (const QPointer<QWidget>& w : drawn.opaque)
      if (w) {
        w->setAttribute(Qt::WA_OpaquePaintEvent, true);
        w->update();
      }
  }
  update();
}

void LiquidGlassFade::paintEvent(QPaintEvent* event) {
  if (!_composed || !_child || _child->isHidden()) return;
  QPainter painter(this);
  painter.setOpacity(alpha() / 255.0);
  const Composing composing(this);
  // Drawn through one picture at the painter's opacity: the content blends with itself first.
  const QRegion region = event->region().translated(-_child->pos()) & QRegion(_child->rect());
  _child->render(&painter, _child->pos(), region, QWidget::DrawChildren);
}

void LiquidGlassFade::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
}

namespace {

// The painter's whole device, in device-independent pixels.
QRectF deviceArea(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  const int type = device->devType();
  const double scale = type == QInternal::Image || type == QInternal::Pixmap ? device->devicePixelRatioF() : 1;
  return QRectF(0, 0, device->width() / scale, device->height() / scale);
}

}  // namespace

LiquidGlassBackdrop::LiquidGlassBackdrop(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LiquidGlassBackdrop::setPicture(QPixmap picture) {
  _picture = std::move(picture);
  if (LiquidGlassHost* host = LiquidGlassHost::_capturingHostOf(this)) host->_scheduleCapture();
}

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

void pushGlassFade(QPainter& painter, QPointF offset, int alpha, const std::function<void(QPainter&)>& paint) {
  if (alpha <= 0) return;
  if (alpha >= 255) {
    painter.save();
    painter.translate(offset);
    paint(painter);
    painter.restore();
    return;
  }
  const QTransform world = painter.worldTransform();
  QRectF area = deviceArea(painter);
  if (painter.hasClipping()) area &= world.mapRect(painter.clipBoundingRect());
  const QRect bounds = area.toAlignedRect();
  if (bounds.isEmpty()) return;
  const double dpr = painter.device()->devicePixelRatioF();
  QImage layer((QSizeF(bounds.size()) * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(dpr);
  layer.fill(Qt::transparent);
  {
    QPainter inner(&layer);
    inner.setRenderHints(painter.renderHints());
    inner.setTransform(world * QTransform::fromTranslate(-bounds.left(), -bounds.top()));
    inner.translate(offset);
    paint(inner);
  }
  painter.save();
  painter.resetTransform();
  painter.setOpacity(painter.opacity() * alpha / 255.0);
  painter.drawImage(bounds.topLeft(), layer);
  painter.restore();
}

// ----- veil -----

LiquidGlassVeil::LiquidGlassVeil(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LiquidGlassVeil::setColor(Color color) {
  if (color == _color) return;
  _color = color;
  update();
  // Panes above it that took it as a colour repaint with the new one.
  if (LiquidGlassHost* host = LiquidGlassHost::_capturingHostOf(this))
    for (QWidget* w : host->findChildren<QWidget*>())
      if (LiquidGlassPane* pane = LiquidGlassPane::of(w))
        for (const auto& veil : pane->_state->veils)
          if (veil == this) w->update();
}

void LiquidGlassVeil::paintEvent(QPaintEvent*) {
  if (_color.alpha() == 0) return;
  QPainter painter(this);
  painter.fillRect(rect(), _color.toQColor());
}

}  // namespace brisel
