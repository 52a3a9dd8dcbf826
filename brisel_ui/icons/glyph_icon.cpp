#include "brisel_ui/icons/glyph_icon.h"

#include <QEvent>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <numbers>

#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace {

using std::chrono::milliseconds;

constexpr double kDefaultIconSize = 24;
constexpr auto kGlyphFillDuration = milliseconds(350);
constexpr auto kPopDuration = milliseconds(350);
constexpr double kPopAmount = 0.1;
constexpr auto kExpandDuration = milliseconds(200);
constexpr double kExpandedTurns = 0.5;

}  // namespace

void paintGlyphIcon(QPainter& painter, const QRectF& area, const Glyph& glyph, double size, double fill, Color color,
                    Qt::LayoutDirection direction, double scale) {
  painter.save();
  painter.translate(area.center());
  if (glyph.matchTextDirection && direction == Qt::RightToLeft) painter.scale(-1, 1);
  if (scale != 1) painter.scale(scale, scale);
  paintGlyphAt(painter, glyph, QPointF(), color, size, fill);
  painter.restore();
}

GlyphIcon::GlyphIcon(GlyphIconSpec spec, QWidget* parent)
    : QWidget(parent), _spec(std::move(spec)), _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
}

void GlyphIcon::refresh() {
  _theme = IconTheme::valueOr(*_watcher, {});
  _themeIconColor = Theme::iconColorOf(*_watcher);
  updateGeometry();
  update();
}

void GlyphIcon::setSpec(GlyphIconSpec spec) {
  if (spec == _spec) return;
  const bool resized = spec.size != _spec.size;
  _spec = std::move(spec);
  if (resized) updateGeometry();
  update();
}

void GlyphIcon::setGlyph(GlyphPtr glyph) {
  GlyphIconSpec spec = _spec;
  spec.glyph = std::move(glyph);
  setSpec(std::move(spec));
}

void GlyphIcon::setFill(std::optional<double> fill) {
  GlyphIconSpec spec = _spec;
  spec.fill = fill;
  setSpec(std::move(spec));
}

void GlyphIcon::setColor(std::optional<Color> color) {
  GlyphIconSpec spec = _spec;
  spec.color = color;
  setSpec(std::move(spec));
}

double GlyphIcon::iconSize() const { return _spec.size.value_or(_theme.size.value_or(kDefaultIconSize)); }
double GlyphIcon::iconFill() const { return _spec.fill.value_or(_theme.fill.value_or(0)); }

Color GlyphIcon::iconColor() const {
  const Color base = _spec.color.value_or(_theme.color.value_or(_themeIconColor));
  return base.withOpacity(base.alpha() / 255.0 * _theme.opacity.value_or(1));
}

QSize GlyphIcon::sizeHint() const {
  const int side = int(std::ceil(iconSize()));
  return {side, side};
}

void GlyphIcon::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) update();
  QWidget::changeEvent(event);
}

void GlyphIcon::paintEvent(QPaintEvent*) {
  if (!_spec.glyph) return;
  QPainter painter(this);
  paintGlyphIcon(painter, rect(), *_spec.glyph, iconSize(), iconFill(), iconColor(), layoutDirection());
}

SelectionCheck::SelectionCheck(QWidget* parent)
    : GlyphIcon({.glyph = glyphs::check(), .fill = 1.0, .size = kDefaultIconSize, .color = std::nullopt}, parent),
      _primary(new ScopeWatcher(this, [this] { setColor(Theme::colorSchemeOf(*_primary).primary); })) {
  _primary->refreshNow();
}

DisclosureChevron::DisclosureChevron(QWidget* parent) : GlyphIcon({.glyph = glyphs::chevron()}, parent) {}

AnimatedGlyph::AnimatedGlyph(GlyphPtr glyph, bool selected, QWidget* parent)
    : QWidget(parent),
      _glyph(std::move(glyph)),
      _selected(selected),
      _tickers(new WidgetTickerProvider(this)),
      _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _controller = std::make_unique<AnimationController>(*_tickers, kGlyphFillDuration, selected ? 1 : 0);
  _fill = std::make_unique<CurvedAnimation>(*_controller, curves::kEaseInOutCubic);
  _pop = std::make_unique<AnimationController>(*_tickers, kPopDuration, 0);
  _controllerListener = _controller->addListener([this] { update(); });
  _popListener = _pop->addListener([this] { update(); });
  _watcher->refreshNow();
}

AnimatedGlyph::~AnimatedGlyph() = default;

void AnimatedGlyph::refresh() {
  const IconThemeData theme = IconTheme::valueOr(*_watcher, {});
  _size = theme.size.value_or(kDefaultIconSize);
  const Color base = theme.color.value_or(Theme::iconColorOf(*_watcher));
  _color = base.withOpacity(base.alpha() / 255.0 * theme.opacity.value_or(1));
  update();
}

void AnimatedGlyph::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  if (selected) {
    _controller->forward();
    if (!_pop->isAnimating()) {
      _pop->setValue(0);
      _pop->forward();
    }
  } else {
    _controller->reverse();
  }
}

double AnimatedGlyph::fill() const { return _fill->value(); }
bool AnimatedGlyph::isPopping() const { return _pop->isAnimating(); }
double AnimatedGlyph::popScale() const {
  return isPopping() ? 1 + kPopAmount * std::sin(std::numbers::pi * _pop->value()) : 1;
}

void AnimatedGlyph::paintEvent(QPaintEvent*) {
  if (!_glyph) return;
  QPainter painter(this);
  paintGlyphIcon(painter, rect(), *_glyph, _size, fill(), _color, layoutDirection(), popScale());
}

ExpandIcon::ExpandIcon(bool expanded, QWidget* parent)
    : QWidget(parent),
      _expanded(expanded),
      _tickers(new WidgetTickerProvider(this, WidgetTickerProvider::Kind::single)),
      _watcher(new ScopeWatcher(this, [this] {
        _color = Theme::iconColorOf(*_watcher);
        update();
      })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _controller = std::make_unique<AnimationController>(*_tickers, kExpandDuration, expanded ? 1 : 0);
  _listener = _controller->addListener([this] { update(); });
  _watcher->refreshNow();
}

ExpandIcon::~ExpandIcon() = default;

void ExpandIcon::setExpanded(bool expanded) {
  if (expanded == _expanded) return;
  _expanded = expanded;
  expanded ? _controller->forward() : _controller->reverse();
}

double ExpandIcon::turns() const { return kExpandedTurns * curves::kLegacy.transform(_controller->value()); }

void ExpandIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.translate(QRectF(rect()).center());
  painter.rotate(turns() * 360);
  paintGlyphAt(painter, *glyphs::expandTriangle(), QPointF(), _color, kDefaultIconSize, 1);
}

}  // namespace brisel
