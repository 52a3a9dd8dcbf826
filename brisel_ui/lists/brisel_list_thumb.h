#pragma once

// The list view's own scrollbar: the thumb drawn over the rows, and the hint pill beside it
// while it is dragged. Private to the list view.

#include <QPointF>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "brisel_ui/lists/scroll.h"
#include "brisel_ui/motion/animation_controller.h"
#include "platform/base/subscription.h"

namespace brisel {

class BriselListView;
class ScrollController;
class ScrollbarHintPill;
class WidgetTickerProvider;
struct ColorScheme;

namespace detail {

// Draws the kit thumb over the rows and takes hover and drags along the edge.
class ListThumb final : public QWidget {
 public:
  ListThumb(BriselListView& list, QWidget* parent);

  ~ListThumb() override;

  void setAlwaysVisible(bool visible);
  // Whether the thumb is drawn at all; a hidden thumb lets presses through to the rows.
  bool shown() const;

  std::function<void(std::optional<double>)> onScrub;
  TargetPlatform platform = TargetPlatform::macOS;
  double insetTop = 0;
  double insetBottom = 0;
  bool dragging() const { return _dragging; }
  double sheetPresence() const { return _sheetPresence.value(); }

  // Inside a snap sheet the bar stays hidden until the sheet is expanded: shown at once or
  // hidden at once when it binds, faded when the sheet changes; a held thumb stays shown and
  // keeps the sheet out of the list's input. The owner unbinds before the controller goes.
  void bindSheet(ScrollController* sheet);
  double thumbCentre() const;

  void setMetrics(const ScrollbarMetrics& metrics);
  void setColorScheme(const ColorScheme* scheme);

 protected:
  void paintEvent(QPaintEvent*) override;
  // Pointer moves over the list, wherever a row or a child of a row takes them: over the strip
  // they show the thumb, though a hidden thumb lets the pointer through.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void setHovered(bool hovered);
  void startFadeTimer();
  // Takes the pointer only while shown (or held).
  void syncInteractive();
  bool hiddenBySheet() const;
  void releaseSheet();
  void syncSheet();
  void updateEmphasis();

  BriselListView& _list;
  WidgetTickerProvider* _tickers;
  AnimationController _emphasis;
  AnimationController _presence;
  korvel::Subscription _emphasisListener;
  korvel::Subscription _presenceListener;
  AnimationController _sheetPresence;
  korvel::Subscription _sheetPresenceListener;
  ScrollController* _sheet = nullptr;
  korvel::Subscription _sheetListener;
  bool _hiddenBySheet = false;
  // On the frame clock's time source, so that tests drive it with the frames.
  korvel::Subscription _fadeTimer;
  bool _alwaysVisible = false;
  ScrollbarMetrics _metrics;
  const ColorScheme* _scheme = nullptr;
  bool _hovered = false;
  bool _dragging = false;
  double _grip = 0;
  QPointF _dragStart, _lastPointer, _lastEffective;
  double _scrubSpeed = 1;
};

// The hint pill beside the thumb while it is dragged: it fades in over 150 ms once placed
// beside the thumb, and 500 ms after the drag ends fades out over 150 ms (a new drag
// meanwhile keeps it).
class ScrubPill final : public QObject {
 public:
  static constexpr auto kHideDelay = std::chrono::milliseconds(500);
  static constexpr auto kFadeDuration = std::chrono::milliseconds(150);

  explicit ScrubPill(QWidget* parent);

  void scrubbing(std::optional<double> speed);
  void reveal();
  void ended() { _active = false; }
  bool shown() const;
  bool active() const { return _active; }
  // The pill's opacity as drawn now.
  double opacity() const { return _opacity.value(); }
  ScrollbarHintPill* widget() const { return _pill; }

 private:
  ScrollbarHintPill* _pill;
  WidgetTickerProvider* _tickers;
  AnimationController _opacity;
  korvel::Subscription _opacityListener;
  korvel::Subscription _opacityStatus;
  korvel::Subscription _hideTimer;
  bool _active = false;
};

}  // namespace detail
}  // namespace brisel
