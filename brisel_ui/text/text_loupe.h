#pragma once

// The magnifying loupe that follows a finger dragging a selection, the controller that puts a
// magnifier into an overlay over the window, and what the magnifier is told about the drag.

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/motion/spring_simulation.h"
#include "brisel_ui/text/text_selection_geometry.h"
#include "platform/base/subscription.h"

namespace brisel {

class WidgetTickerProvider;

// Where the magnifier looks, all in global coordinates: the finger, the bounds of the line
// under it, the caret and the text field.
struct MagnifierInfo {
  QPointF globalGesturePosition;
  QRectF currentLineBoundaries;
  QRectF caretRect;
  QRectF fieldBounds;
  bool operator==(const MagnifierInfo&) const = default;
};

using MagnifierInfoNotifier = ValueNotifier<MagnifierInfo>;

// Shows one magnifier at a time in an overlay that covers a widget's window, above
// everything in it and blind to input. Hiding plays the magnifier's animation controller (when
// it gave one) backwards and removes the overlay once that run is over; showing again or a
// run forward meanwhile keeps it.
class MagnifierController final : public QObject {
 public:
  // Makes the magnifier inside `overlay`; the overlay owns it and keeps it at its own size.
  using Builder = std::function<QWidget*(QWidget* overlay)>;

  MagnifierController() = default;
  ~MagnifierController() override;
  MagnifierController(const MagnifierController&) = delete;
  MagnifierController& operator=(const MagnifierController&) = delete;

  // Over `context`'s window; a magnifier shown already goes first.
  void show(QWidget* context, const Builder& builder);
  void hide(bool removeFromOverlay = true);
  // Now, without playing anything.
  void removeFromOverlay();

  // Up and not on its way out: there is an overlay, and its animation (if any) is not running
  // backwards or dismissed.
  bool shown() const;
  QWidget* overlayEntry() const { return _overlay; }
  AnimationController* animationController() const { return _animation; }
  void setAnimationController(AnimationController* animation);

 private:
  QPointer<QWidget> _overlay;
  AnimationController* _animation = nullptr;
  bool _removeWhenDismissed = false;
  korvel::Subscription _statusListener;
};

struct TextLoupeStyle {
  double outlineAlpha = 0.08;
  double outlineWidth = 1;
  Color shadow{0x0F000000};
  double shadowBlur = 12;
  Color tint{0x0AFFFFFF};
  double cornerRadius = 1000;
  double growUpperBound = 1.2;
  AnimationController::Duration reverseDuration = std::chrono::milliseconds(276);
  SpringDescription growSpring{1, 70, 10};
  SpringDescription moveSpring{1, 506, 37.8};
};
inline const TextLoupeStyle kTextLoupeStyle;

// The loupe: a pill lens that grows out of the caret, floats above it and shows the text
// around the caret magnified; it glides after the finger sideways. It draws `source` (the text
// field's view) magnified, and fills the overlay it is made in.
class TextLoupe final : public QWidget {
 public:
  TextLoupe(MagnifierController& controller, MagnifierInfoNotifier& info, QWidget* source, QWidget* overlay);
  ~TextLoupe() override;

  // Follows another notifier from now on.
  void setInfo(MagnifierInfoNotifier& info);

  // 0 on the caret, 1 grown; briefly above 1 when the growth overshoots.
  const AnimationController& grow() const { return *_grow; }
  // The horizontal target the lens moves towards, in the loupe's coordinates.
  const AnimationController& x() const { return *_x; }
  // The lens now, in the loupe's coordinates.
  LoupeGeometry lens() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The window's width bounds the target.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _startGrowing();
  void _onInfoChanged();
  void _updateTarget();
  QRectF _caretRect() const;

  // The overlay goes after a turn of the event loop, which the controller may not outlive.
  QPointer<MagnifierController> _controller;
  MagnifierInfoNotifier* _info;
  QPointer<QWidget> _source;
  WidgetTickerProvider* _tickers;
  std::unique_ptr<AnimationController> _grow;
  std::unique_ptr<AnimationController> _x;
  std::optional<double> _lastTarget;
  korvel::Subscription _infoListener;
  korvel::Subscription _growListener;
  korvel::Subscription _xListener;
};

}  // namespace brisel
