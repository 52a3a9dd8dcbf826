#pragma once

// The kit's own scrollbar: the thumb drawn over scrolled content, and the hint pill beside it
// while it is dragged. Shared by the list view and the floating scrollbar.

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "brisel_ui/lists/scroll.h"
#include "brisel_ui/motion/animation_controller.h"
#include "platform/base/subscription.h"

namespace brisel {

class ScrollController;
class ScrollbarHintPill;
class WidgetTickerProvider;
struct ColorScheme;

namespace detail {

// The strip along the right edge that takes the pointer for the thumb.
inline constexpr int kThumbHitWidth = 14;

// What a thumb scrolls: where the content stands, and a scroll the user makes by the thumb.
class ThumbScrollSource {
 public:
  virtual ScrollbarMetrics thumbMetrics() const = 0;
  virtual void thumbScrollTo(double pixels) = 0;

 protected:
  ~ThumbScrollSource() = default;
};

// Draws the kit thumb over the content of its parent and takes hover and drags along the
// edge. The owner calls sourceChanged() whenever the source scrolled or changed its extents.
class ScrollThumb final : public QWidget {
 public:
  ScrollThumb(ThumbScrollSource& source, QWidget* parent);

  ~ScrollThumb() override;

  void setAlwaysVisible(bool visible);
  // Whether the thumb is drawn at all; a hidden thumb lets presses through to the content.
  bool shown() const;

  std::function<void(std::optional<double>)> onScrub;
  TargetPlatform platform = TargetPlatform::macOS;
  double insetTop = 0;
  double insetBottom = 0;
  bool dragging() const { return _dragging; }
  double sheetPresence() const { return _sheetPresence.value(); }

  // Inside a snap sheet the bar stays hidden until the sheet is expanded: shown at once or
  // hidden at once when it binds, faded when the sheet changes; a held thumb stays shown and
  // keeps the sheet out of the content's input. The owner unbinds before the controller goes.
  void bindSheet(ScrollController* sheet);
  double thumbCentre() const;

  void sourceChanged();
  void setColorScheme(const ColorScheme* scheme);

 protected:
  void paintEvent(QPaintEvent*) override;
  // Pointer moves over the parent, wherever a row or a child of a row takes them: over the strip
  // they show the thumb, though a hidden thumb lets the pointer through.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The application's events pass it only while it shows: every event of every widget would
  // pass the filters of all the lists that are alive but hidden (a page per tab).
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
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

  ThumbScrollSource& _source;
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

  // The thumb's scrub reports: a speed while it is dragged, none once it is let go (the pill
  // then stays where it is and fades).
  void scrubbing(std::optional<double> speed);
  // Beside the thumb at `thumbCentre`, inside an area of `area` whose bottom `bottomInset` is
  // covered: kept inside the area and 8 above the inset, its right edge the platform's hint
  // offset in from the area's. No label hides it.
  void place(const std::optional<QString>& label, double thumbCentre, QSizeF area, double bottomInset,
             TargetPlatform platform);
  bool shown() const;
  // Placed while a drag goes on; afterwards it only fades.
  bool active() const { return _active; }
  // The pill's opacity as drawn now.
  double opacity() const { return _opacity.value(); }
  ScrollbarHintPill* widget() const { return _pill; }

 private:
  void reveal();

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
