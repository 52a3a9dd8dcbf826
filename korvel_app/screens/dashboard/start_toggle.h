#pragma once

// The dashboard's start toggle: the large round button that turns the proxy on and off. Its
// body is a shape that morphs from a circle (stopped) to a nine-lobed cookie turned by 40°
// (running), with a glow under it and the play/pause glyph on it.

#include <QPainterPath>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_painters.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
}

namespace brisel {
class AnimationController;
class CurvedAnimation;
class ElasticPress;
class LiquidGlass;
class Morph;
class PressRegion;
class ScopeWatcher;
class Tooltip;
class WidgetTickerProvider;
}  // namespace brisel

namespace korvel::screens::detail {

// The clip of the toggle's glass pane: the same outline.
class MorphClipper final : public brisel::LiquidGlass::Clipper {
 public:
  explicit MorphClipper(double progress) : _progress(progress) {}
  QPainterPath pathFor(QSizeF size) const override { return startMorphPath(size, _progress); }
  std::optional<double> progress() const override { return _progress; }

 private:
  double _progress;
};

// The toggle. `size` is the side of its shape; the widget leaves room around it for the glow
// and the focus ring. A tap runs the common action's toggleRunning while enabled.
class StartToggle : public QWidget {
 public:
  struct Props {
    // Taps act only when enabled (the profile list is not empty).
    bool enabled = false;
    bool running = false;
    // Running while on an excluded Wi-Fi network.
    bool suspended = false;
    friend bool operator==(const Props&, const Props&) = default;
  };

  static constexpr std::chrono::milliseconds kMorphDuration{450};
  static constexpr std::chrono::milliseconds kHighlightDuration{150};
  static constexpr double kHoverHighlight = 0.08;
  static constexpr double kFocusHighlight = 0.1;
  static constexpr double kGlyphScale = 0.34;
  // Room around the shape for the glow below it and the focus ring.
  static constexpr double kMargin = 24;

  StartToggle(container::ProviderContainer& container, double size, Props props, QWidget* parent = nullptr);
  ~StartToggle() override;

  // As the card rebuilds it: a change of `running` runs the morph from where it stands.
  void setProps(Props props);
  const Props& props() const { return _props; }

  double size() const { return _size; }
  // The square of the shape, in the widget.
  QRectF boxRect() const;
  // The curved morph progress, the glyph's value and the highlight amount now.
  double progress() const;
  double glyphValue() const;
  double highlight() const;
  // "Suspended…", "Stop" or "Start": the tooltip and the accessible name.
  QString label() const;
  // What the body is painted with now.
  const MorphPainter& bodyPainter() const { return _painter; }
  // The glass pane while the liquid-glass look is on, else null.
  brisel::LiquidGlass* glassPane() const { return _glass; }
  brisel::PressRegion* pressRegion() const { return _region; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Content;

  void _toggle();
  void _refresh();
  void _syncHighlight();
  void _syncBody();

  container::ProviderContainer& _container;
  double _size;
  Props _props;
  bool _hovered = false;
  bool _pressed = false;
  bool _focused = false;

  brisel::ScopeWatcher* _watcher;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _controller;
  std::unique_ptr<brisel::CurvedAnimation> _progress;
  std::unique_ptr<brisel::AnimationController> _glyph;
  std::unique_ptr<brisel::AnimationController> _highlight;
  std::optional<double> _highlightTarget;
  Subscription _listeners[3];

  MorphPainter _painter;
  brisel::GlyphPtr _shownGlyph;
  double _shownGlyphValue = 0;
  brisel::LiquidGlass* _glass = nullptr;
  brisel::PressRegion* _region;
  Content* _content;
  brisel::Tooltip* _tooltip;
  brisel::ElasticPress* _elastic;
};

}  // namespace korvel::screens::detail
