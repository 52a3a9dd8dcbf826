#include "brisel_ui/glass/liquid_glass.h"

#include <QPainter>
#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>

#include "brisel_ui/glass/liquid_glass_capture.h"
#include "brisel_ui/glass/liquid_glass_layer.h"
#include "brisel_ui/glass/liquid_glass_private.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/scope.h"
#include "platform/async/background.h"

namespace brisel {

namespace {

bool gCapturesInBackground = true;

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

}  // namespace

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
    _painter.fillRect(_captureRect, detail::blendedVeil(_veils).toQColor());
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
    std::optional<detail::Composing> composing;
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
      c.device = detail::paneDevice(w, this, layer.rect);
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

// ----- backdrop -----

LiquidGlassBackdrop::LiquidGlassBackdrop(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LiquidGlassBackdrop::setPicture(QPixmap picture) {
  _picture = std::move(picture);
  if (LiquidGlassHost* host = LiquidGlassHost::_capturingHostOf(this)) host->_scheduleCapture();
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
