#include "brisel_ui/widgets/keyed_animated_list_view.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/widgets/ticker_provider.h"

namespace brisel::detail {

namespace {

struct SlideStyle {
  std::chrono::milliseconds duration{300};
  // Moves shorter than this do not slide; offsets under half of it are drawn in place.
  double minMove = 1;
  double minOffset = 0.5;
};
constexpr SlideStyle kSlide;

}  // namespace

struct KeyedListCanvas::Private {
  WidgetTickerProvider* tickers = nullptr;
  std::unique_ptr<AnimationController> slide;
  korvel::Subscription slideTicks;
  std::vector<Row> rows;
  double entering = 1;
  double leaving = 1;
  std::unordered_map<const QWidget*, double> slideDistance;
  std::unordered_map<const QWidget*, double> y;
  std::unordered_map<const QWidget*, double> heights;
  std::unordered_map<const QWidget*, QPixmap> pictures;

  double naturalHeight(QWidget* w, int width) const {
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
  }
  double factor(const Row& row) const {
    if (row.phase == RowPhase::entering) return std::clamp(entering, 0.0, 1.0);
    if (row.phase == RowPhase::leaving) return std::clamp(leaving, 0.0, 1.0);
    return 1;
  }
  double offset(const QWidget* w) const {
    const auto it = slideDistance.find(w);
    if (it == slideDistance.end() || !slide || !slide->isAnimating()) return 0;
    const double o = it->second * (1 - curves::kEaseOutCubic.transform(slide->value()));
    return std::abs(o) < kSlide.minOffset ? 0 : o;
  }
};

KeyedListCanvas::KeyedListCanvas(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>()) {
  d->tickers = new WidgetTickerProvider(this);
  d->slide = std::make_unique<AnimationController>(*d->tickers, kSlide.duration);
  d->slideTicks = d->slide->addListener([this] { place(); });
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

KeyedListCanvas::~KeyedListCanvas() {
  d->slideTicks = {};
  d->slide.reset();
}

TickerProvider& KeyedListCanvas::tickers() const { return *d->tickers; }

void KeyedListCanvas::setRows(std::vector<Row> rows, double entering, double leaving) {
  // Where each kept row is drawn now, before the new layout.
  std::unordered_map<const QWidget*, double> before;
  for (const Row& r : d->rows) before[r.widget] = d->y[r.widget] + d->offset(r.widget);
  d->rows = std::move(rows);
  d->entering = entering;
  d->leaving = leaving;
  d->pictures.clear();
  for (const Row& r : d->rows)
    if (r.phase != RowPhase::settled) {
      r.widget->resize(width(), int(d->naturalHeight(r.widget, width())));
      d->pictures[r.widget] = r.widget->grab();
    }
  place();
  d->slideDistance.clear();
  bool sliding = false;
  for (const Row& r : d->rows) {
    const auto it = before.find(r.widget);
    if (it == before.end()) continue;
    const double distance = it->second - d->y[r.widget];
    if (std::abs(distance) < kSlide.minMove) continue;
    d->slideDistance[r.widget] = distance;
    sliding = true;
  }
  if (sliding) {
    d->slide->setValue(0);
    d->slide->forward();
  }
  place();
  updateGeometry();
}

void KeyedListCanvas::setProgress(double entering, double leaving) {
  d->entering = entering;
  d->leaving = leaving;
  place();
}

double KeyedListCanvas::slideOffsetOf(const QWidget* row) const { return d->offset(row); }
double KeyedListCanvas::shownHeightOf(const QWidget* row) const {
  const auto it = d->heights.find(row);
  return it == d->heights.end() ? 0 : it->second;
}

QSize KeyedListCanvas::sizeHint() const {
  double h = 0;
  for (const Row& r : d->rows) h += d->naturalHeight(r.widget, std::max(width(), 1)) * d->factor(r);
  return {width(), int(std::ceil(h))};
}

void KeyedListCanvas::resizeEvent(QResizeEvent*) { place(); }

void KeyedListCanvas::place() {
  double y = 0;
  for (const Row& r : d->rows) {
    const double natural = d->naturalHeight(r.widget, width());
    const double shown = natural * d->factor(r);
    d->y[r.widget] = y;
    d->heights[r.widget] = shown;
    const bool live = r.phase == RowPhase::settled;
    r.widget->setVisible(live);
    if (live) r.widget->setGeometry(0, int(std::round(y + d->offset(r.widget))), width(), int(natural));
    y += shown;
  }
  update();
}

void KeyedListCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (const Row& r : d->rows) {
    if (r.phase == RowPhase::settled) continue;
    const auto picture = d->pictures.find(r.widget);
    if (picture == d->pictures.end()) continue;
    const double y = d->y[r.widget] + d->offset(r.widget);
    const double h = d->heights[r.widget];
    painter.save();
    painter.setClipRect(QRectF(0, y, width(), h));
    painter.setOpacity(d->factor(r));
    painter.drawPixmap(QPointF(0, y), picture->second);
    painter.restore();
  }
}

}  // namespace brisel::detail
