#pragma once

// Liquid glass on screen. A `LiquidGlassHost` captures, for every glass pane inside it, the
// part of the host drawn behind that pane, at reduced resolution, and blurs it (in the
// background) when the host is shown or resized or a pane's capture no longer covers it;
// never per frame. Panes paint themselves from their capture: saturated, brightened, tinted
// and lit. A pane over another pane sees it: panes are captured level by level, except panes
// under one `LiquidGlassGroup` token, which stay on one level.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/theme/box_shadow.h"
#include "brisel_ui/glass/liquid_glass_style.h"
#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/controls/button_background.h"

class QImage;

namespace brisel {

class LiquidGlassFade;
class LiquidGlassHost;
class LiquidGlassVeil;
class ScopeWatcher;
class AnimationController;
class WidgetTickerProvider;

namespace detail {
struct LiquidGlassLayer;
}

// Runs `callback` with every glass pane drawing nothing, also when it throws: snapshots of
// what lies under a popup are taken this way, without the glass that would capture them.
template <class F>
auto suppressLiquidGlass(F&& callback) -> decltype(callback());
bool isLiquidGlassSuppressed();

namespace detail {
void adjustGlassSuppression(int by);
}  // namespace detail

template <class F>
auto suppressLiquidGlass(F&& callback) -> decltype(callback()) {
  struct Scope {
    Scope() { detail::adjustGlassSuppression(1); }
    ~Scope() { detail::adjustGlassSuppression(-1); }
  } scope;
  return callback();
}

// Everything a pane is painted with besides its rect, shape and style.
struct LiquidGlassPaneOptions {
  LiquidGlassGlow glow;
  // Panes under one token do not see each other; compared by identity.
  const void* group = nullptr;
  // The area the pane moves in, in the owner's coordinates: its capture covers it, so moving
  // inside it keeps the capture.
  std::optional<QRectF> hold;
  std::optional<double> holdFrost;
  // The capture takes the whole hold at once: a pane roaming its hold (a lens following the
  // pointer) keeps one capture.
  bool wholeHold = false;
  std::optional<LiquidGlassRim> rim;
  BoxShadows shadows;
  // Keeps the blur the same on screen at any scale.
  bool steadyFrost = false;
  // The faintest colour of the text drawn on the pane: the pane deepens its tint where what
  // shows through would leave that text under 4.5:1.
  std::optional<Color> textColor;
};

// The glass painter of one widget: its capture, and how it draws the pane. Widgets that draw
// glass (panes, goo surfaces, dialogs, popups) own one and call `paint` from `paintEvent`.
class LiquidGlassPane {
 public:
  explicit LiquidGlassPane(QWidget* owner);
  ~LiquidGlassPane();
  LiquidGlassPane(const LiquidGlassPane&) = delete;
  LiquidGlassPane& operator=(const LiquidGlassPane&) = delete;

  // What the pane will draw, so the host can plan its capture before the first paint. A
  // change that its capture no longer covers asks the host for a new one.
  void configure(const QRectF& rect, const LiquidGlassShape& shape, const LiquidGlassStyle& style,
                 const LiquidGlassPaneOptions& options = {});
  // Configures and draws: over the captured backdrop when a host captured one, else the
  // tinted, lit pane alone.
  void paint(QPainter& painter, const QRectF& rect, const LiquidGlassShape& shape, const LiquidGlassStyle& style,
             const LiquidGlassPaneOptions& options = {});
  // Forgets the shape and the capture; the pane shows nothing until configured again.
  void clear();

  QWidget* owner() const { return _owner; }
  bool isConfigured() const;
  // Whether the last capture reached the pane (for tests).
  bool hasBackdrop() const;
  // Captures taken for this pane so far (for tests).
  int captureCount() const;
  // A clear pane (no blur, haze, colour filter or rim light) is drawn straight over what lies
  // under it, without a capture.
  bool seesThrough() const;
  const detail::LiquidGlassLayer& layer() const;

  // The pane of `widget`, if it owns one.
  static LiquidGlassPane* of(const QWidget* widget);

 private:
  friend class LiquidGlassHost;
  friend class LiquidGlassVeil;
  struct State;

  LiquidGlassHost* _host() const;

  QWidget* _owner;
  std::unique_ptr<State> _state;
};

// Captures the backdrops of the panes inside it. A host inside an enabled host leaves its
// panes to the outer one; a disabled host captures nothing and its panes draw without a
// backdrop.
class LiquidGlassHost : public QWidget {
 public:
  explicit LiquidGlassHost(QWidget* parent = nullptr, bool enabled = true);
  ~LiquidGlassHost() override;

  void setGlassEnabled(bool enabled);
  bool glassEnabled() const { return _enabled; }
  // From the nearest `LiquidGlassScope`; `ultra` without one.
  LiquidGlassQuality quality() const { return _quality; }

  // The content, laid over the whole host. The host takes ownership.
  void setChild(QWidget* child);

  // Something behind the panes changed: capture again on a later turn.
  void invalidateBackdrop();
  // Captures every pane at once, blurring on this thread (tests, screenshots, benchmarks).
  void captureNow();
  // Captures finished so far.
  int captureCount() const { return _captureCount; }

  // Background blurring is on unless turned off, for the whole program, by tools that draw
  // offscreen and want the finished glass in the same turn. Returns the previous setting.
  static bool setCapturesInBackground(bool inBackground);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class LiquidGlassPane;
  friend class LiquidGlassVeil;
  friend class LiquidGlassBackdrop;
  friend class LiquidGlassFade;
  struct Capture;

  // The enabled host that captures for `widget`: the outermost enabled one above it.
  static LiquidGlassHost* _capturingHostOf(const QWidget* widget);
  // Captures the pane of `owner` again on a later turn, with the panes that see it; every
  // pane without an owner.
  void _scheduleCapture(const QWidget* owner = nullptr);
  // Whether a capture under way holds the pane of `owner`.
  bool _isCapturing(const QWidget* owner) const;
  void _renderPanes(bool inBackground);
  std::vector<Capture> _collect();
  void _bakeLevel(int level, std::vector<Capture>& captures, bool inBackground, int generation);
  void _drawLevel(int level, const QImage& atlas, std::vector<Capture>& captures, std::vector<QImage> images);
  void _continueFrom(int level, int generation, bool inBackground);

  bool _enabled;
  LiquidGlassQuality _quality = LiquidGlassQuality::ultra;
  bool _scheduled = false;
  // Whether the next pass captures every pane, not only those whose capture no longer serves.
  bool _everything = false;
  int _generation = 0;
  int _captureCount = 0;
  std::unique_ptr<std::vector<Capture>> _pending;
  QPointer<QWidget> _child;
  ScopeWatcher* _watcher;
};

// A pane of glass around its child content: the pane fills the widget less the room its
// shadows need. A press makes a glow under the pointer that widens as it fades.
class LiquidGlass : public QWidget {
 public:
  // Ends a path for a size; panes compare clippers of one type by `progress`.
  struct Clipper {
    virtual ~Clipper() = default;
    virtual QPainterPath pathFor(QSizeF size) const = 0;
    virtual std::optional<double> progress() const { return std::nullopt; }
  };

  static constexpr auto kHighlightIn = std::chrono::milliseconds(120);
  static constexpr auto kHighlightOut = std::chrono::milliseconds(360);

  explicit LiquidGlass(QWidget* parent = nullptr);
  ~LiquidGlass() override;

  // The background of a button on glass: a pane cut to the button's shape, in the style for
  // its states, without shadows; while the states hold pressed a glow lights under the
  // pointer, and widens as it fades after the release.
  static ButtonBackground backgroundBuilder(std::function<LiquidGlassStyle(const WidgetStates&)> styleFor);

  void setStyle(const LiquidGlassStyle& style);
  const LiquidGlassStyle& style() const { return _style; }
  // Corner radii; a capsule (half the shorter side) when none.
  void setBorderRadius(std::optional<CornerRadii> radii);
  void setClipper(std::shared_ptr<const Clipper> clipper);
  void setShadows(BoxShadows shadows);
  void setRim(std::optional<LiquidGlassRim> rim);
  void setHold(std::optional<QRectF> hold);
  void setSteadyFrost(bool steady);
  // The faintest colour of the text on the pane, which the pane keeps legible.
  void setTextColor(std::optional<Color> color);
  // An explicit glow replaces the press glow.
  void setGlow(std::optional<LiquidGlassGlow> glow);
  // Animates the press glow in (120 ms) or out (360 ms).
  void setHighlighted(bool highlighted);
  // The press glow's value; setting it stops the animation. At exactly 0 the glow recentres.
  void setHighlight(double value);
  double highlight() const;
  // The content, laid over the pane. The pane takes ownership.
  void setChild(QWidget* child);

  // The pane rect in the widget.
  QRectF paneRect() const;
  // The glow the pane is painted with now.
  LiquidGlassGlow currentGlow() const;
  LiquidGlassPane& pane() { return *_pane; }
  // Repaints so far (for tests).
  int repaintRequests() const { return _repaints; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _changed();
  // Stores a new value and repaints; an equal value changes nothing.
  template <class T, class V>
  void _set(T& member, V&& value) {
    if (member == value) return;
    member = std::forward<V>(value);
    _changed();
  }
  void _configure();
  LiquidGlassShape _shape() const;
  LiquidGlassPaneOptions _options() const;

  std::unique_ptr<LiquidGlassPane> _pane;
  WidgetTickerProvider* _tickers;
  std::unique_ptr<AnimationController> _highlight;
  korvel::Subscription _highlightListener;
  LiquidGlassStyle _style;
  std::optional<CornerRadii> _radii;
  std::shared_ptr<const Clipper> _clipper;
  mutable std::optional<std::pair<QSizeF, SharedPath>> _outline;
  BoxShadows _shadows;
  std::optional<LiquidGlassRim> _rim;
  std::optional<QRectF> _hold;
  bool _steadyFrost = false;
  std::optional<Color> _textColor;
  std::optional<LiquidGlassGlow> _glow;
  bool _fading = true;
  std::optional<QPointF> _glowCenter;
  QPointer<QWidget> _child;
  int _repaints = 0;
};

// A glass pane that a widget paints itself (a glass button, a tonal button group): the pane and
// its press glow, lit under the pointer while pressed, widening as it fades after the release.
// Owned by the widget; repaints it while the glow moves.
class PressedGlass final : public QObject {
 public:
  // `paneRect`: where the pane lies in the owner, now.
  PressedGlass(QWidget* owner, std::function<QRectF()> paneRect);
  ~PressedGlass() override;

  // Lights the glow in 120 ms, or lets it fade in 360 ms.
  void setPressed(bool pressed);
  bool isPressed() const { return _pressed; }
  double highlight() const;
  // The glow for a pane of `size`, in its own coordinates.
  LiquidGlassGlow glow(QSizeF size) const;
  LiquidGlassPane& pane() { return *_pane; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _owner;
  std::function<QRectF()> _paneRect;
  std::unique_ptr<LiquidGlassPane> _pane;
  WidgetTickerProvider* _tickers;
  std::unique_ptr<AnimationController> _highlight;
  korvel::Subscription _repaint;
  bool _pressed = false;
  std::optional<QPointF> _center;
};

// Fades its content, glass included, without cutting panes off from their backdrop: the
// content stays live (shown, captured, repainting as it changes), and while it is partly faded
// this widget draws it, as it is at each paint, at the fade's alpha. At alpha 0 nothing is
// drawn and the content is hidden, from input and assistive technology too; at 255 the content
// draws itself.
class LiquidGlassFade : public QWidget {
 public:
  explicit LiquidGlassFade(QWidget* parent = nullptr);
  ~LiquidGlassFade() override;

  // The content, laid over the whole fade. The fade takes ownership and decides whether it is
  // shown.
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }

  // Clamped to [0, 1].
  void setOpacity(double opacity);
  double opacity() const { return _opacity; }
  // Follows the animation's value from now on; none stops following. A new animation takes
  // over at once.
  void setOpacityAnimation(AnimationController* animation);
  // The opacity in 0 … 255, rounded: 0.001 is already nothing.
  int alpha() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void _handleOpacity();
  // Between 1 and 254 the content is composed by the fade, not drawn by itself.
  void _setComposed(bool composed);

  double _opacity = 1;
  bool _composed = false;
  QPointer<QWidget> _child;
  korvel::Subscription _follow;
};

// Runs `paint` at `offset` with `alpha` (0 … 255) as one layer over what is below: nothing at
// 0, straight onto the painter at 255. Presence and popup transitions fade what they paint
// themselves this way, glass included.
void pushGlassFade(QPainter& painter, QPointF offset, int alpha, const std::function<void(QPainter&)>& paint);

// What lies behind a top-level surface (a popup over the window), as a picture in this
// widget's coordinates: panes above it in the same host capture it, while on screen it draws
// nothing and the real thing shows through.
class LiquidGlassBackdrop : public QWidget {
 public:
  explicit LiquidGlassBackdrop(QWidget* parent = nullptr);
  void setPicture(QPixmap picture);
  const QPixmap& picture() const { return _picture; }

 private:
  QPixmap _picture;
};

// A see-through layer that paints itself through `paint`, with a glass pane of its own: the
// morph of a popup, the cards of a menu.
class GlassPaintLayer final : public QWidget {
 public:
  using Paint = std::function<void(QPainter&, LiquidGlassPane&)>;
  GlassPaintLayer(QWidget* parent, Paint paint);
  LiquidGlassPane& pane() { return _pane; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Paint _paint;
  LiquidGlassPane _pane;
};

// A colour scrim. Panes above it that it covers completely receive its colour instead of its
// pixels, so animating it does not capture again.
class LiquidGlassVeil : public QWidget {
 public:
  explicit LiquidGlassVeil(QWidget* parent = nullptr);
  void setColor(Color color);
  Color color() const { return _color; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Color _color;
};

}  // namespace brisel
