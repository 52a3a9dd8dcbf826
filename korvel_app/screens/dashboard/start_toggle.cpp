#include "korvel_app/screens/dashboard/start_toggle.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <numbers>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/shapes/material_shapes.h"
#include "brisel_ui/shapes/morph.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/actions/common.h"
#include "platform/container/container.h"

namespace korvel::screens::detail {

namespace {

using std::chrono::microseconds;

// Wi-Fi arcs broken where the slash crosses them, the dot under them and the slash.
const brisel::GlyphPtr& noSignalGlyph() {
  using brisel::GlyphArc;
  using brisel::GlyphRole;
  using brisel::GlyphShape;
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      GlyphShape(GlyphRole::line, false, GlyphArc{12, 18.5, 9.5, -2.36, 0.41}),
      GlyphShape(GlyphRole::line, false, GlyphArc{12, 18.5, 9.5, -1.66, 0.88}),
      GlyphShape(GlyphRole::line, false, GlyphArc{12, 18.5, 5.2, -2.36, 1.11}),
      GlyphShape(GlyphRole::line, false, GlyphArc{12, 18.5, 5.2, -0.94, 0.16}),
      GlyphShape(GlyphRole::body, true, brisel::GlyphCircle{12, 18.5, 1.5}),
      GlyphShape(GlyphRole::line, false, brisel::GlyphPolyline{{{4.5, 4.5, 0}, {19.5, 19.5, 0}}, false}),
  });
  return glyph;
}

}  // namespace

// The glyph on the toggle, above the glass.
class StartToggle::Content final : public QWidget {
 public:
  explicit Content(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

  void show(brisel::GlyphPtr glyph, brisel::Color color, double size) {
    if (glyph == _glyph && color == _color && size == _size) return;
    _glyph = std::move(glyph);
    _color = color;
    _size = size;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_glyph) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    brisel::paintGlyphAt(painter, *_glyph, QRectF(rect()).center(), _color, _size, 1);
  }

 private:
  brisel::GlyphPtr _glyph;
  brisel::Color _color;
  double _size = 0;
};

StartToggle::StartToggle(container::ProviderContainer& container, double size, Props props, QWidget* parent)
    : QWidget(parent), _container(container), _size(size), _props(props) {
  _tickers = new brisel::WidgetTickerProvider(this);
  _controller = std::make_unique<brisel::AnimationController>(*_tickers, kMorphDuration, props.running ? 1 : 0);
  _progress = std::make_unique<brisel::CurvedAnimation>(*_controller, brisel::curves::kEaseOutBack,
                                                        &brisel::curves::kEaseInCubic);
  _glyph = std::make_unique<brisel::AnimationController>(*_tickers, kMorphDuration, props.running ? 1 : 0);
  _highlight = std::make_unique<brisel::AnimationController>(*_tickers, kHighlightDuration);
  _listeners[0] = _controller->addListener([this] { _syncBody(); });
  _listeners[1] = _glyph->addListener([this] { _syncBody(); });
  _listeners[2] = _highlight->addListener([this] { _syncBody(); });

  _region = new brisel::PressRegion(this);
  _region->setOverlay(std::nullopt);
  _region->setFocusable(true);
  _region->setCursorShape(Qt::PointingHandCursor);
  _region->setOnHover([this](bool on) {
    _hovered = on;
    _refresh();
  });
  _region->setOnHighlightChanged([this](bool on) {
    _pressed = on;
    _refresh();
  });
  _region->setOnFocusChange([this](bool on) {
    _focused = on;
    _refresh();
  });
  _content = new Content;
  _region->setChild(_content);
  _tooltip = brisel::Tooltip::attach(_region, QString());
  _elastic = new brisel::ElasticPress(
      this, {.enabled = props.enabled, .boundsOf = [this](const QWidget&) { return boxRect(); }});

  _watcher = new brisel::ScopeWatcher(this, [this] { _refresh(); });
  _watcher->refreshNow();
}

StartToggle::~StartToggle() = default;

void StartToggle::setProps(Props props) {
  if (props == _props) return;
  const bool runningChanged = props.running != _props.running;
  _props = props;
  if (runningChanged) {
    if (props.running) {
      _controller->forward();
    } else {
      _controller->reverse();
    }
    _glyph->animateTo(props.running ? 1 : 0, kMorphDuration, brisel::curves::kEaseOutBack);
  }
  _refresh();
}

QRectF StartToggle::boxRect() const {
  return QRectF((width() - _size) / 2, (height() - _size) / 2, _size, _size);
}

double StartToggle::progress() const { return _progress->value(); }
double StartToggle::glyphValue() const { return _glyph->value(); }
double StartToggle::highlight() const { return _highlight->value(); }

QString StartToggle::label() const {
  const auto& texts = l10n::currentAppLocalizations();
  if (_props.suspended) return texts.suspended();
  return _props.running ? texts.stop() : texts.start();
}

QSize StartToggle::sizeHint() const {
  const int side = int(std::ceil(_size + 2 * kMargin));
  return {side, side};
}

void StartToggle::_toggle() {
  auto common = _container.read(providers::commonActionProvider.notifier());
  common::runScheduledTask("toggleRunning",
                           std::function<QCoro::Task<>()>([common] { return common->toggleRunning(); }));
}

void StartToggle::_refresh() {
  const QString text = label();
  _tooltip->setMessage(text);
  _region->setAccessibleName(text);
  // The region is enabled exactly while it has an action.
  if (_props.enabled != _region->hasAction()) {
    if (_props.enabled) {
      _region->setOnPressed([this] { _toggle(); });
    } else {
      _region->setOnPressed({});
    }
    _elastic->setEnabled(_props.enabled);
  }
  _syncHighlight();
  _syncBody();
}

void StartToggle::_syncHighlight() {
  double target = 0;
  if (_props.enabled) {
    if (_focused) {
      target = kFocusHighlight;
    } else if (_hovered) {
      target = kHoverHighlight;
    }
  }
  if (_highlightTarget == target) return;
  _highlightTarget = target;
  const microseconds duration = brisel::motionDurationOf(kHighlightDuration);
  if (duration.count() == 0) {
    _highlight->setValue(target);
  } else {
    _highlight->animateTo(target, duration);
  }
}

void StartToggle::_syncBody() {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  const bool glass = brisel::glassEnabledOf(*_watcher);
  const brisel::Color fill = _props.enabled ? scheme.primary : brisel::DashboardColors::of(*_watcher).inset;
  const brisel::Color content = _props.enabled ? scheme.onPrimary : scheme.onSurfaceVariant;
  const double amount = std::clamp(_highlight->value(), 0.0, 1.0);
  const brisel::Color blended =
      brisel::Color::alphaBlend(content.withAlpha(int(std::lround(amount * 255))), fill);
  const double t = progress();

  MorphPainter painter{.progress = t,
                       .fill = glass ? std::nullopt : std::optional(blended),
                       .glow = _props.enabled ? scheme.primary.withAlpha(int(std::lround(0.3 * 255))) : brisel::Color(),
                       .border = _focused ? std::optional(brisel::focusBorderSide(scheme, true)) : std::nullopt};
  if (painter != _painter) {
    _painter = painter;
    update();
  }

  if (glass) {
    if (!_glass) {
      _glass = new brisel::LiquidGlass(this);
      _glass->setAttribute(Qt::WA_TransparentForMouseEvents);
      _glass->setGeometry(boxRect().toRect());
      _glass->show();
      _glass->stackUnder(_region);
    }
    _glass->setStyle(brisel::LiquidGlassStyle::control(scheme, blended));
    _glass->setClipper(std::make_shared<MorphClipper>(t));
    _glass->setHighlighted(_pressed);
  } else if (_glass) {
    delete std::exchange(_glass, nullptr);
  }

  brisel::GlyphPtr glyph = noSignalGlyph();
  if (!_props.suspended) {
    // A glyph is made per value: only when the value moved.
    if (!_shownGlyph || _shownGlyphValue != _glyph->value()) {
      _shownGlyphValue = _glyph->value();
      _shownGlyph = brisel::startToggleGlyph(_shownGlyphValue);
    }
    glyph = _shownGlyph;
  }
  _content->show(glyph, content, _size * kGlyphScale);
}

void StartToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  _painter.paint(painter, boxRect());
}

void StartToggle::resizeEvent(QResizeEvent*) {
  const QRect box = boxRect().toRect();
  _region->setGeometry(box);
  _content->setGeometry(QRect(QPoint(0, 0), box.size()));
  if (_glass) _glass->setGeometry(box);
}

}  // namespace korvel::screens::detail
