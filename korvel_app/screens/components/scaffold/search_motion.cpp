#include "korvel_app/screens/components/scaffold/search_motion.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/interpolation.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/navigation/navigation_geometry.h"

namespace korvel::screens::detail {

namespace {

using SearchCh = SearchChannel;

// The spring of a move counts as finished within 0.001 in every respect.
constexpr brisel::Tolerance kSearchTolerance{.distance = 0.001, .time = 0.001, .velocity = 0.001};

constexpr double kSearchCapsuleMaxWidth = 280;
constexpr double kSearchCapsuleMinWidth = 160;
constexpr double kSearchTitleGap = 16;

SearchFrame makeSearchFrame(std::initializer_list<double> values) {
  SearchFrame frame;
  std::copy(values.begin(), values.end(), frame.values.begin());
  return frame;
}

// The droplet spring's run from 0 to 1 at rest; it drives a lone compact trigger back in.
double searchDroplet(double t) {
  static const brisel::SpringSimulation droplet(brisel::dropletSpring(), 0, 1, 0);
  return droplet.x(t);
}

// Pⁿ · e^(n(1 − P)) once its window has started: a bump that peaks at 1 when P = 1.
double searchBump(double n, double p) { return p > 0 ? std::pow(p, n) * std::exp(n * (1 - p)) : 0; }

// The time line of one move at its time `x`: every entry runs from the move's starting value
// (or an earlier step's) to a target over a window of that time.
class SearchTimeline {
 public:
  SearchTimeline(const SearchFrame& from, double x) : _from(from), _x(x) {}

  double to(SearchCh channel, double target, double begin, double end,
            const brisel::Curve& curve = brisel::curves::kLinear) const {
    return step(_from[channel], target, begin, end, curve);
  }
  double step(double value, double target, double begin, double end,
              const brisel::Curve& curve = brisel::curves::kLinear) const {
    const double t = std::clamp((_x - begin) / (end - begin), 0.0, 1.0);
    return brisel::lerp(value, target, curve.transform(t));
  }

 private:
  const SearchFrame& _from;
  double _x;
};

SearchFrame openingFrame(const SearchFrame& from, double x, double progress) {
  const SearchTimeline line(from, x);
  SearchFrame f;
  f[SearchCh::progress] = progress;
  f[SearchCh::leadCollapse] = line.to(SearchCh::leadCollapse, 1, 0, 0.08, brisel::curves::kEaseOut);
  f[SearchCh::overBar] = line.to(SearchCh::overBar, 1, 0, 0.05);
  f[SearchCh::titleUnder] = line.to(SearchCh::titleUnder, 0, 0, 0.08);
  f[SearchCh::actionsUnder] = line.to(SearchCh::actionsUnder, 0, 0.02, 0.08);
  f[SearchCh::rowReveal] = line.to(SearchCh::rowReveal, 1, 0.08, 0.20);
  f[SearchCh::fieldReveal] = line.to(SearchCh::fieldReveal, 1, 0.07, 0.22);
  f[SearchCh::glyphReveal] = line.to(SearchCh::glyphReveal, 0, 0, 0.03);
  f[SearchCh::groupSwell] = line.to(SearchCh::groupSwell, 0, 0, 0.1);
  f[SearchCh::leadingUnder] = line.to(SearchCh::leadingUnder, 0, 0, 0.02);
  f[SearchCh::homePull] = line.to(SearchCh::homePull, 0, 0, 0.08);
  f[SearchCh::swell] = line.step(line.to(SearchCh::swell, 1, 0.02, 0.12, brisel::curves::kEaseOut), 0, 0.16, 0.29,
                                 brisel::curves::kEaseInOut);
  f[SearchCh::leadUnder] = line.to(SearchCh::leadUnder, 0, 0.02, 0.08);
  f[SearchCh::glyphOverlay] = line.to(SearchCh::glyphOverlay, 0, 0, 0.03);
  f[SearchCh::capsuleSwell] = line.to(SearchCh::capsuleSwell, 0, 0, 0.1);
  f[SearchCh::travel] = line.to(SearchCh::travel, 0, 0, 0.05);
  f[SearchCh::triggerScale] = line.to(SearchCh::triggerScale, 1, 0, 0.05);
  f[SearchCh::itemScale] = line.to(SearchCh::itemScale, 1, 0, 0.05);
  return f;
}

SearchFrame closingFrame(const SearchFrame& from, SearchReturn kind, double x, double progress) {
  const SearchTimeline line(from, x);
  const bool group = kind == SearchReturn::group;
  const bool morph = kind == SearchReturn::morph;
  const bool droplet = kind == SearchReturn::droplet;
  const bool pinch = kind == SearchReturn::pinch;
  SearchFrame f;
  f[SearchCh::progress] = progress;
  f[SearchCh::leadCollapse] = line.to(SearchCh::leadCollapse, 0, 0.17, 0.33, brisel::curves::kEaseInOut);
  f[SearchCh::overBar] = morph     ? line.to(SearchCh::overBar, 0, 0.62, 0.70)
                         : droplet ? line.to(SearchCh::overBar, 0, 0.02, 0.12)
                                   : line.to(SearchCh::overBar, 0, 0.19, 0.29);
  f[SearchCh::titleUnder] = line.to(SearchCh::titleUnder, 1, 0.08, 0.19);
  f[SearchCh::actionsUnder] = line.to(SearchCh::actionsUnder, 1, 0.18, 0.26);
  f[SearchCh::rowReveal] =
      group || morph ? line.to(SearchCh::rowReveal, 0, 0.11, 0.20) : line.to(SearchCh::rowReveal, 0, 0, 0.03);
  f[SearchCh::fieldReveal] = line.to(SearchCh::fieldReveal, 0, 0, 0.04);
  f[SearchCh::glyphReveal] = group     ? line.to(SearchCh::glyphReveal, 1, 0.30, 0.46)
                             : morph   ? line.to(SearchCh::glyphReveal, 1, 0, 0.02)
                             : droplet ? line.to(SearchCh::glyphReveal, 1, 0.30, 0.50)
                                       : line.to(SearchCh::glyphReveal, 1, 0.14, 0.30);
  if (group) {
    f[SearchCh::groupSwell] = line.step(line.to(SearchCh::groupSwell, 1, 0.27, 0.36, brisel::curves::kEaseOut), 0, 0.36,
                                        0.55, brisel::curves::kEaseInOut);
  } else if (morph) {
    f[SearchCh::groupSwell] = line.to(SearchCh::groupSwell, 0, 0, 0.1) + 0.8 * searchBump(18, (x - 0.25) / 0.26);
  } else {
    f[SearchCh::groupSwell] = line.to(SearchCh::groupSwell, 0, 0, 0.1);
  }
  f[SearchCh::leadingUnder] = line.to(SearchCh::leadingUnder, 1, 0.16, 0.19);
  f[SearchCh::homePull] = line.step(line.to(SearchCh::homePull, 1, 0, 0.08), 0, 0.40, 0.41);
  f[SearchCh::swell] = group || pinch ? line.step(line.to(SearchCh::swell, 1, 0.06, 0.16, brisel::curves::kEaseOut), 0,
                                                  0.21, 0.32, brisel::curves::kEaseInOut)
                                      : line.to(SearchCh::swell, 0, 0, 0.1);
  f[SearchCh::leadUnder] = group   ? f[SearchCh::actionsUnder]
                           : morph ? line.to(SearchCh::leadUnder, 1, 0.61, 0.62)
                                   : line.to(SearchCh::leadUnder, 1, 0, 0.02);
  f[SearchCh::glyphOverlay] =
      morph ? line.to(SearchCh::glyphOverlay, 1, 0.33, 0.45) : line.to(SearchCh::glyphOverlay, 0, 0, 0.03);
  f[SearchCh::capsuleSwell] = morph ? f[SearchCh::groupSwell] : line.to(SearchCh::capsuleSwell, 0, 0, 0.1);
  if (droplet) {
    f[SearchCh::travel] = (1 - searchDroplet(x) - 0.71 * searchBump(5.7, x / 0.19)) * 0.25;
    f[SearchCh::triggerScale] = brisel::lerp(0.25, 1, searchDroplet(std::max(x - 0.31, 0.0)));
  } else if (pinch) {
    f[SearchCh::travel] = (1 - searchDroplet(x)) * 0.46;
    f[SearchCh::triggerScale] = searchDroplet(x);
  } else {
    f[SearchCh::travel] = line.to(SearchCh::travel, 0, 0, 0.05);
    f[SearchCh::triggerScale] = line.to(SearchCh::triggerScale, 1, 0, 0.05);
  }
  f[SearchCh::itemScale] =
      group || morph ? line.to(SearchCh::itemScale, 1, 0, 0.05) : line.to(SearchCh::itemScale, 0, 0, 0.05);
  return f;
}

double minimumSearchDuration(bool open, SearchReturn kind) {
  if (open) return 0.29;
  switch (kind) {
    case SearchReturn::group:
      return 0.55;
    case SearchReturn::morph:
      return 0.75;
    case SearchReturn::droplet:
      return 0.8;
    case SearchReturn::pinch:
      return 0.7;
  }
  return 0.55;
}

const brisel::SpringDescription& searchSpringFor(bool open, SearchReturn kind) {
  if (open) return searchSpring();
  switch (kind) {
    case SearchReturn::morph:
      return searchMorphSpring();
    case SearchReturn::droplet:
      return brisel::dropletSpring();
    case SearchReturn::group:
    case SearchReturn::pinch:
      break;
  }
  return searchCloseSpring();
}

double searchDelayFor(bool open, SearchReturn kind) {
  if (open) return 0.05;
  return kind == SearchReturn::group || kind == SearchReturn::pinch ? 0.04 : 0;
}

QRectF lerpSearchRect(const QRectF& a, const QRectF& b, double t) {
  return QRectF(QPointF(brisel::lerp(a.left(), b.left(), t), brisel::lerp(a.top(), b.top(), t)),
                QPointF(brisel::lerp(a.right(), b.right(), t), brisel::lerp(a.bottom(), b.bottom(), t)));
}

QRectF scaleSearchRect(const QRectF& rect, double factor) {
  const QPointF centre = rect.center();
  const QSizeF size = rect.size() * factor;
  return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

}  // namespace

const SearchFrame& SearchFrame::closed() {
  static const SearchFrame frame = makeSearchFrame({0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1});
  return frame;
}

const SearchFrame& SearchFrame::open() {
  static const SearchFrame frame = makeSearchFrame({1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1});
  return frame;
}

const brisel::SpringDescription& searchSpring() {
  static const brisel::SpringDescription spring{1, 390, 0.75 * 2 * std::sqrt(390.0)};
  return spring;
}

const brisel::SpringDescription& searchMorphSpring() {
  static const brisel::SpringDescription spring{1, 241, 0.77 * 2 * std::sqrt(241.0)};
  return spring;
}

const brisel::SpringDescription& searchCloseSpring() {
  static const brisel::SpringDescription spring{1, 600, 0.75 * 2 * std::sqrt(600.0)};
  return spring;
}

SearchMove::SearchMove(bool open, SearchReturn kind, SearchFrame from, std::optional<brisel::SpringSimulation> spring,
                       double delay)
    : _open(open), _kind(kind), _from(from), _spring(std::move(spring)), _delay(delay) {}

SearchMove SearchMove::closedAtRest() { return SearchMove(false, SearchReturn::group, SearchFrame::closed(), {}, 0); }

double SearchMove::progress(double x) const {
  if (!_spring) return _open ? 1 : 0;
  return _spring->x(std::max(x - _delay, 0.0));
}

double SearchMove::progressVelocity(double x) const {
  if (!_spring || x < _delay) return 0;
  return _spring->dx(x - _delay);
}

bool SearchMove::springDone(double x) const { return !_spring || _spring->isDone(std::max(x - _delay, 0.0)); }

bool SearchMove::isDone(double x) const {
  // A move without a spring snapped to its end: it is at rest from the start.
  if (!_spring) return true;
  return x >= minimumSearchDuration(_open, _kind) && springDone(x);
}

SearchFrame SearchMove::frame(double x) const {
  if (isDone(x)) return _open ? SearchFrame::open() : SearchFrame::closed();
  return _open ? openingFrame(_from, x, progress(x)) : closingFrame(_from, _kind, x, progress(x));
}

SearchMotion::SearchMotion(brisel::TickerProvider& tickers)
    : _ticker(tickers.createTicker([this](brisel::TickerDuration elapsed) { tick(double(elapsed.count()) / 1e6); })),
      _move(std::make_unique<SearchMove>(SearchMove::closedAtRest())) {}

SearchMotion::~SearchMotion() { _ticker.reset(); }

void SearchMotion::start(bool open, SearchReturn kind, bool reducedMotion) {
  _ticker->stop();
  if (reducedMotion) {
    setMove(SearchMove(open, SearchReturn::group, open ? SearchFrame::open() : SearchFrame::closed(), {}, 0));
    notifyChanged(true);
    return;
  }
  const double t = _value;
  const SearchMove& current = *_move;
  brisel::SpringSimulation spring(searchSpringFor(open, kind), current.progress(t), open ? 1 : 0,
                                  current.progressVelocity(t), kSearchTolerance, /*snapToEnd=*/true);
  // A reversal mid-way goes at once, carrying the spring's velocity.
  const double delay = current.springDone(t) ? searchDelayFor(open, kind) : 0;
  setMove(SearchMove(open, kind, frame(), std::move(spring), delay));
  _ticker->start();
  notifyChanged(false);
}

void SearchMotion::snapClosed() {
  _ticker->stop();
  setMove(SearchMove::closedAtRest());
  notifyChanged(true);
}

void SearchMotion::holdAt(double seconds) {
  _ticker->stop();
  _value = seconds;
  _cached.reset();
  notifyChanged(false);
}

const SearchFrame& SearchMotion::frame() const {
  if (!_cached) _cached = _move->frame(_value);
  return *_cached;
}

bool SearchMotion::isRunning() const { return _ticker->isActive(); }

void SearchMotion::setMove(SearchMove move) {
  _move = std::make_unique<SearchMove>(std::move(move));
  _value = 0;
  _cached.reset();
  ++_generation;
}

void SearchMotion::notifyChanged(bool settled) {
  const auto generation = _generation;
  if (_onChanged) _onChanged();
  // A callback that started another move has made this one's rest moot.
  if (settled && generation == _generation && _onSettled) _onSettled();
}

void SearchMotion::tick(double seconds) {
  if (seconds == _value) return;
  _value = seconds;
  _cached.reset();
  const bool done = _move->isDone(_value);
  if (done) _ticker->stop();
  notifyChanged(done);
}

std::optional<SearchOrigin> computeSearchOrigin(const std::optional<QRectF>& group, const std::optional<QRectF>& lead,
                                                const std::optional<QRectF>& leading, double extent) {
  if (!group) return std::nullopt;
  SearchOrigin origin;
  if (leading) {
    const QPointF centre = leading->center();
    origin.leading = QRectF(centre.x() - extent / 2, centre.y() - extent / 2, extent, extent);
  }
  if (!lead) {
    origin.group = *group;
    origin.collapsed = *group;
    origin.standalone = true;
    return origin;
  }
  const double top = group->top();
  const double bottom = group->bottom();
  if (lead->center().x() >= group->center().x()) {
    origin.group = QRectF(QPointF(group->left(), top), QPointF(lead->left() + extent, bottom));
    origin.collapsed = QRectF(QPointF(group->left(), top), QPointF(lead->left(), bottom));
  } else {
    origin.group = QRectF(QPointF(lead->right() - extent, top), QPointF(group->right(), bottom));
    origin.collapsed = QRectF(QPointF(lead->right(), top), QPointF(group->right(), bottom));
  }
  origin.standalone = false;
  return origin;
}

SearchReturn searchReturnOf(const std::optional<SearchOrigin>& origin, bool compact) {
  if (!origin || !origin->standalone) return SearchReturn::group;
  if (!compact) return SearchReturn::morph;
  return origin->leading ? SearchReturn::pinch : SearchReturn::droplet;
}

BarSearchGeometry barSearchGeometry(const BarSearchLayout& layout) {
  const double s = layout.extent;
  const double top = layout.height - (72 + s) / 2;
  const double margin = layout.hasClose ? 16 : 20;
  const double endEdge = layout.width - layout.endInset - margin;
  const double rowSpace = layout.rowWidth > 0 ? layout.rowWidth + 12 : 0;
  double capsuleStart = layout.startInset + margin + rowSpace;
  // Without a close button the capsule keeps to the end and is at most 280 wide.
  if (!layout.hasClose) capsuleStart = std::max(capsuleStart, endEdge - kSearchCapsuleMaxWidth);
  // The title stays visible beside it (only the compact layer covers the title): the capsule and
  // its row start after the title, as long as the capsule keeps a usable width.
  if (!layout.hasClose && layout.titleEnd > 0)
    capsuleStart = std::max(capsuleStart, std::min(layout.titleEnd + kSearchTitleGap + rowSpace,
                                                   endEdge - kSearchCapsuleMinWidth));
  const double capsuleEnd = std::max(layout.hasClose ? endEdge - s - 12 : endEdge, capsuleStart);
  BarSearchGeometry geometry{
      .capsule = QRectF(capsuleStart, top, capsuleEnd - capsuleStart, s),
      .row = QRectF(capsuleStart - rowSpace, top, layout.rowWidth, s),
      .close = QRectF(endEdge - s, top, s, s),
  };
  if (layout.rightToLeft) {
    geometry.capsule = brisel::mirroredInWidth(geometry.capsule, layout.width);
    geometry.row = brisel::mirroredInWidth(geometry.row, layout.width);
    geometry.close = brisel::mirroredInWidth(geometry.close, layout.width);
  }
  return geometry;
}

double searchRowWidth(int buttons, int views, double extent) {
  return buttons * extent + (views >= 2 ? 8.0 * (views - 1) : 0.0);
}

QRectF swellRect(const QRectF& rect, double v) {
  const double longest = std::max(rect.width(), rect.height());
  if (!(longest > 0) || v == 0) return rect;
  return scaleSearchRect(rect, 1 + v * std::min(16 / longest, 0.25));
}

QRectF growOutOfEdge(const QRectF& capsule, const QRectF& target, bool startSide, bool rightToLeft, double p,
                     double extent, const std::optional<QRectF>& home, double homePull, double swell,
                     double itemScale) {
  const double grown = std::max(p, 0.0);
  const double offset = brisel::lerp(extent / 2, -12, grown);
  const QSizeF size = target.size() * grown;
  const double top = target.center().y() - size.height() / 2;
  // The start side is the left one in a left-to-right layout.
  const bool leftOfCapsule = startSide != rightToLeft;
  const double left = leftOfCapsule ? capsule.left() + offset - size.width() : capsule.right() - offset;
  QRectF rect(left, top, size.width(), size.height());
  if (home) rect = lerpSearchRect(rect, lerpSearchRect(*home, target, grown), homePull);
  return scaleSearchRect(swellRect(rect, swell), itemScale);
}

double searchBlurSigma(double v) { return std::max((1 - v) * 6, 0.0); }

}  // namespace korvel::screens::detail
