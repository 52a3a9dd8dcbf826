#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <variant>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/core/widget_states.h"
#include "brisel_ui/paint/kept_picture.h"

namespace brisel {

class AnimationController;
class ScopeWatcher;
class WidgetTickerProvider;

// The kit's plain interactive area: a child that can be pressed, hovered and focused, over an
// optional fill and a translucent state overlay, both in the region's shape. It is enabled
// exactly when it has an action. Lighter than a press surface: no sparkle, no press look.
class PressRegion : public QWidget {
 public:
  // The kit's standard overlay: which of hover and press show (focus always does).
  struct StateOverlay {
    bool hover = true;
    bool press = true;
    friend bool operator==(const StateOverlay&, const StateOverlay&) = default;
  };
  static constexpr StateOverlay kHoverAndPress{true, true};
  static constexpr StateOverlay kHoverOnly{true, false};
  static constexpr StateOverlay kFocusOnly{false, false};

  // Any colour by states; none means no overlay.
  using StateColor = std::function<std::optional<Color>(const WidgetStates&)>;
  using Overlay = std::variant<StateOverlay, StateColor>;

  static constexpr auto kOverlayFade = std::chrono::milliseconds(50);

  explicit PressRegion(QWidget* parent = nullptr);
  ~PressRegion() override;

  void setOnPressed(std::function<void()> onPressed);
  bool hasAction() const { return bool(_onPressed); }
  void setOnHover(std::function<void(bool)> callback) { _onHover = std::move(callback); }
  void setOnHighlightChanged(std::function<void(bool)> callback) { _onHighlightChanged = std::move(callback); }
  void setOnFocusChange(std::function<void(bool)> callback) { _onFocusChange = std::move(callback); }

  // A rounded superellipse with these corners; square corners when none.
  void setShape(std::optional<CornerRadii> shape);
  void setColor(std::optional<Color> color);
  void setOverlay(std::optional<Overlay> overlay);
  // Replaces the overlay's colour while hover is the only state.
  void setHoverColor(std::optional<Color> color);
  // Unless set, neither the region nor anything in it, added now or later, can take keyboard
  // focus; setting it gives the descendants their own focus policies back.
  void setFocusable(bool focusable);
  bool isFocusable() const { return _focusable; }
  // The region then offers no press action to assistive technology; a surrounding control
  // labels and describes it.
  void setExcludeSemantics(bool exclude) { _excludeSemantics = exclude; }
  bool excludesSemantics() const { return _excludeSemantics; }
  void setCursorShape(std::optional<Qt::CursorShape> cursor);

  // The content, laid over the whole region. The region takes ownership.
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }
  // The child's size: the region covers it exactly.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  const WidgetStates& states() const { return _states; }
  // The overlay colour the region is moving to, and the one it shows now.
  std::optional<Color> targetOverlayColor() const;
  Color shownOverlayColor() const;

  // Tap feedback, then the action. What a tap, Enter, Space and assistive technology run.
  void activate();

  // The overlay colour for a set of states.
  static std::optional<Color> overlayColorFor(const Overlay& overlay, std::optional<Color> hoverColor,
                                              const WidgetStates& states, Brightness brightness);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void setState(bool WidgetStates::*state, bool on);
  void endPress();
  void applyInteractivity();
  void startOverlayTransition();
  const QPainterPath& shapePath();

  std::function<void()> _onPressed;
  std::function<void(bool)> _onHover;
  std::function<void(bool)> _onHighlightChanged;
  std::function<void(bool)> _onFocusChange;
  std::optional<CornerRadii> _shape;
  std::optional<Color> _color;
  std::optional<Overlay> _overlay;
  std::optional<Color> _hoverColor;
  bool _focusable = false;
  bool _excludeSemantics = false;
  std::optional<Qt::CursorShape> _cursor;
  QPointer<QWidget> _child;

  WidgetStates _states;
  QPointF _pressAt;
  Brightness _brightness = Brightness::light;
  Color _overlayFrom;
  Color _overlayTo;
  QPainterPath _path;
  bool _pathValid = false;
  // The still fill: the colour, the overlay and the shape it was drawn with.
  KeptPicture<std::tuple<std::optional<Color>, Color, std::optional<CornerRadii>>> _backing;

  ScopeWatcher* _watcher;
  WidgetTickerProvider* _tickers;
  std::unique_ptr<AnimationController> _overlayFade;
  korvel::Subscription _fadeListener;
};

}  // namespace brisel
