#pragma once

// The motion of a page's search over its bar: one spring-driven move whose eighteen channels
// follow a time line, and the geometry the search layer draws it with. Pure numbers: the
// scaffold's views read the frame and place themselves by it.

#include <QRectF>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/motion/spring_simulation.h"

namespace brisel {
class Ticker;
class TickerProvider;
}

namespace korvel::screens::detail {

// How the search returns to its trigger.
enum class SearchReturn {
  group,    // the trigger shares a tonal group with another button, or no origin was measured
  morph,    // a trigger standing alone, not compact
  droplet,  // standing alone, compact, without a leading button
  pinch,    // standing alone, compact, with a leading button
};

// The channels of a frame, by index.
enum class SearchChannel : int {
  progress = 0,
  leadCollapse,
  overBar,
  titleUnder,
  actionsUnder,
  rowReveal,
  fieldReveal,
  glyphReveal,
  groupSwell,
  leadingUnder,
  homePull,
  swell,
  leadUnder,
  glyphOverlay,
  capsuleSwell,
  travel,
  triggerScale,
  itemScale,
};
inline constexpr int kSearchChannelCount = 18;

struct SearchFrame {
  std::array<double, kSearchChannelCount> values{};

  double operator[](SearchChannel c) const { return values[static_cast<int>(c)]; }
  double& operator[](SearchChannel c) { return values[static_cast<int>(c)]; }

  static const SearchFrame& closed();
  static const SearchFrame& open();

  friend bool operator==(const SearchFrame&, const SearchFrame&) = default;
};

// The springs of the motion (mass 1, damping = ratio × 2√stiffness).
const brisel::SpringDescription& searchSpring();       // opening; also the docked curve
const brisel::SpringDescription& searchMorphSpring();  // closing, morph
const brisel::SpringDescription& searchCloseSpring();  // closing, group and pinch

// One move: its direction, return style, the frame it began from, its spring (none when it
// snapped) and the seconds before the spring starts.
class SearchMove {
 public:
  SearchMove(bool open, SearchReturn kind, SearchFrame from, std::optional<brisel::SpringSimulation> spring,
             double delay);
  // The closed move at rest.
  static SearchMove closedAtRest();

  bool isOpen() const { return _open; }
  SearchReturn kind() const { return _kind; }
  const SearchFrame& from() const { return _from; }
  bool hasSpring() const { return _spring.has_value(); }
  double delay() const { return _delay; }

  // At `x` seconds of the move's time.
  double progress(double x) const;
  double progressVelocity(double x) const;
  // The spring has come to rest (a move without one always has).
  bool springDone(double x) const;
  // Past the direction's minimum duration with the spring at rest; a snapped move is done at once.
  bool isDone(double x) const;
  SearchFrame frame(double x) const;

 private:
  bool _open;
  SearchReturn _kind;
  SearchFrame _from;
  std::optional<brisel::SpringSimulation> _spring;
  double _delay;
};

// The motion of one scaffold: the current move and the time since it began, driven by one
// ticker of the given provider. The frame is computed at most once per move and time.
class SearchMotion {
 public:
  explicit SearchMotion(brisel::TickerProvider& tickers);
  ~SearchMotion();
  SearchMotion(const SearchMotion&) = delete;
  SearchMotion& operator=(const SearchMotion&) = delete;

  // Starts a move towards open or closed from where the motion stands. `kind` is the return
  // style the origin gives; `reducedMotion` snaps to the direction's final frame.
  void start(bool open, SearchReturn kind, bool reducedMotion);
  // Closed at once, at rest.
  void snapClosed();
  // Stops the move where it stands at `seconds` of its time (still pictures, benchmarks).
  void holdAt(double seconds);

  const SearchFrame& frame() const;
  double value() const { return _value; }
  const SearchMove& move() const { return *_move; }
  bool isRunning() const;

  // Called on every change of the time or the move.
  void setOnChanged(std::function<void()> callback) { _onChanged = std::move(callback); }
  // Called when a move comes to rest (finished or snapped).
  void setOnSettled(std::function<void()> callback) { _onSettled = std::move(callback); }

 private:
  void tick(double seconds);
  void setMove(SearchMove move);
  // Tells of a change, then of the rest when `settled` and no callback began another move.
  void notifyChanged(bool settled);

  std::unique_ptr<brisel::Ticker> _ticker;
  std::unique_ptr<SearchMove> _move;
  double _value = 0;
  unsigned _generation = 0;  // counts the moves, so that a callback can tell a new one began
  mutable std::optional<SearchFrame> _cached;
  std::function<void()> _onChanged;
  std::function<void()> _onSettled;
};

// Where the search starts from and returns to, in the bar stack's coordinates.
struct SearchOrigin {
  QRectF group;
  QRectF collapsed;
  std::optional<QRectF> leading;
  bool standalone = true;
  std::optional<QRectF> capsule;

  friend bool operator==(const SearchOrigin&, const SearchOrigin&) = default;
};

// From the measured rectangles of the trigger group, the grouped trigger (absent when it
// stands alone) and the leading area; `extent` is the bar button extent. No group, no origin.
std::optional<SearchOrigin> computeSearchOrigin(const std::optional<QRectF>& group, const std::optional<QRectF>& lead,
                                                const std::optional<QRectF>& leading, double extent);
// The return style an origin gives.
SearchReturn searchReturnOf(const std::optional<SearchOrigin>& origin, bool compact);

// The final rectangles of the search layer.
struct BarSearchGeometry {
  QRectF capsule;
  QRectF row;
  QRectF close;
};

struct BarSearchLayout {
  double width = 0;
  double height = 0;
  double extent = 0;  // the bar button extent
  double startInset = 0;
  double endInset = 0;
  bool hasClose = false;
  double rowWidth = 0;
  bool rightToLeft = false;
  // Where the bar's title ends, from the start edge; 0 without one.
  double titleEnd = 0;
};
BarSearchGeometry barSearchGeometry(const BarSearchLayout& layout);

// The row width of the views beside the capsule: `buttons` bar buttons and `views` views 8 apart.
double searchRowWidth(int buttons, int views, double extent);

// Scales `rect` about its centre by 1 + v × min(16 / its longest side, 0.25).
QRectF swellRect(const QRectF& rect, double v);

// Where a view whose final rectangle is `target` stands while growing out of the capsule's
// start edge (`startSide`) or end edge at progress `p` (clamped below at 0), in a layout of
// the given direction; pulled toward lerp(home, target, p) by `homePull` when it has a home,
// then swollen by `swell` and scaled about its centre by `itemScale`.
QRectF growOutOfEdge(const QRectF& capsule, const QRectF& target, bool startSide, bool rightToLeft, double p,
                     double extent, const std::optional<QRectF>& home, double homePull, double swell,
                     double itemScale);

// Opacity v with blur: the blur sigma (1 − v) × 6, none at or below 0.
double searchBlurSigma(double v);

}  // namespace korvel::screens::detail
