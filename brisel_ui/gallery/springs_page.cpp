#include "brisel_ui/gallery/springs_page.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/motion/spring.h"
#include "brisel_ui/shapes/guarded_shape.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel::gallery {

namespace {

constexpr double kSpringsMargin = 24;
constexpr double kSpringsChipHeight = 32;
constexpr double kSpringsChipGap = 8;
constexpr double kSpringsChipPadding = 16;
constexpr double kCardWidth = 148;
constexpr double kCardHeight = 96;
constexpr double kSpringsCardRadius = 28;
constexpr double kStageRadius = 24;
// The card stretches by at most this share of its size, reached at very high speeds.
constexpr double kMaxStretch = 0.3;
constexpr double kStretchSpeed = 2400;  // logical pixels per second for a stretch of about half the maximum

}  // namespace

SpringsPage::SpringsPage(QWidget* parent)
    : QWidget(parent),
      _springs{{QStringLiteral("press"), &pressSpring()},   {QStringLiteral("travel"), &travelSpring()},
               {QStringLiteral("hover"), &hoverSpring()},   {QStringLiteral("settle"), &settleSpring()},
               {QStringLiteral("jelly"), &jellySpring()},   {QStringLiteral("follow"), &followSpring()},
               {QStringLiteral("droplet"), &dropletSpring()}},
      _watcher(new ScopeWatcher(this,
                                [this] {
                                  _theme = Theme::dataOf(*_watcher);
                                  layoutChildren();
                                  update();
                                })),
      _tickers(new WidgetTickerProvider(this)),
      _x(std::make_unique<Spring>(*_tickers)),
      _y(std::make_unique<Spring>(*_tickers)) {
  _moves += _x->addListener([this] { update(); });
  _moves += _y->addListener([this] { update(); });
  for (std::size_t i = 0; i < _springs.size(); ++i) {
    auto* chip = new Chip(_springs[i].name, this);
    chip->setOnPressed([this, i] { selectSpring(i); });
    _chips.push_back(chip);
  }
  _next = new Chip(QStringLiteral("Next corner"), this);
  _next->setOnPressed([this] {
    const QRectF area = stage().adjusted(kCardWidth / 2 + 16, kCardHeight / 2 + 16, -kCardWidth / 2 - 16,
                                         -kCardHeight / 2 - 16);
    const QPointF corners[] = {area.topLeft(), area.topRight(), area.bottomRight(), area.bottomLeft()};
    sendCardTo(corners[_corner++ % 4]);
  });
  _title =
      new Label(QStringLiteral("Springs"), AppTextStyle::title2, &onSurface, this, Qt::AlignLeft | Qt::AlignVCenter);
  _numbers = new Label(QString(), AppTextStyle::footnote, &onSurfaceVariant, this, Qt::AlignLeft | Qt::AlignVCenter);
  _watcher->refreshNow();
  showSelection();
}

SpringsPage::~SpringsPage() {
  // The springs go before the ticker provider, a child object.
  _moves.cancel();
  _x.reset();
  _y.reset();
}

QPointF SpringsPage::cardCenter() const { return {_x->value(), _y->value()}; }

void SpringsPage::sendCardTo(QPointF target) {
  _moved = true;
  // The whole card stays on the stage.
  const QRectF area = stage().adjusted(kCardWidth / 2, kCardHeight / 2, -kCardWidth / 2, -kCardHeight / 2);
  target = QPointF(std::clamp(target.x(), area.left(), std::max(area.left(), area.right())),
                   std::clamp(target.y(), area.top(), std::max(area.top(), area.bottom())));
  const SpringDescription& spring = *_springs[_selected].description;
  if (target.x() != _x->target()) _x->animateTo(spring, target.x());
  if (target.y() != _y->target()) _y->animateTo(spring, target.y());
}

void SpringsPage::selectSpring(std::size_t index) {
  if (index >= _springs.size()) return;
  _selected = index;
  showSelection();
}

void SpringsPage::showSelection() {
  for (std::size_t i = 0; i < _chips.size(); ++i) _chips[i]->setSelected(i == _selected);
  const SpringDescription& s = *_springs[_selected].description;
  _numbers->setText(QStringLiteral("%1 · stiffness %2 · damping %3 · damping ratio %4 · click the stage to move the card")
                        .arg(_springs[_selected].name)
                        .arg(s.stiffness, 0, 'f', 2)
                        .arg(s.damping, 0, 'f', 2)
                        .arg(s.dampingRatio(), 0, 'f', 2));
  update();
}

QRectF SpringsPage::stage() const {
  const double top =
      kSpringsMargin + 40 + kSpringsChipGap + kSpringsChipHeight + kSpringsChipGap + 24 + kSpringsChipGap;
  return QRectF(kSpringsMargin, top, width() - 2 * kSpringsMargin, height() - top - kSpringsMargin);
}

void SpringsPage::resizeEvent(QResizeEvent*) { layoutChildren(); }

void SpringsPage::layoutChildren() {
  if (!_title) return;
  _title->setGeometry(int(kSpringsMargin), int(kSpringsMargin), width() - int(2 * kSpringsMargin), 40);
  double x = kSpringsMargin;
  const double chipsTop = kSpringsMargin + 40 + kSpringsChipGap;
  const QFontMetricsF metrics(resolveAppTextStyle(AppTextStyle::subheadline, *_theme).toFont());
  for (std::size_t i = 0; i < _chips.size(); ++i) {
    const double w = std::ceil(metrics.horizontalAdvance(_springs[i].name)) + 2 * kSpringsChipPadding;
    _chips[i]->setGeometry(QRectF(x, chipsTop, w, kSpringsChipHeight).toRect());
    x += w + kSpringsChipGap;
  }
  _next->setGeometry(QRectF(width() - kSpringsMargin - 120, chipsTop, 120, kSpringsChipHeight).toRect());
  _numbers->setGeometry(
      QRectF(kSpringsMargin, chipsTop + kSpringsChipHeight + kSpringsChipGap, width() - 2 * kSpringsMargin, 24)
          .toRect());
  // The card waits in the middle until it is first sent somewhere.
  const QRectF area = stage();
  if (!_moved || !area.contains(cardCenter())) {
    _x->jumpTo(area.center().x());
    _y->jumpTo(area.center().y());
  }
}

void SpringsPage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && stage().contains(event->position())) sendCardTo(event->position());
  else QWidget::mousePressEvent(event);
}

void SpringsPage::paintEvent(QPaintEvent*) {
  const ColorScheme& scheme = _theme->colorScheme();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.fillPath(guardedShapePath([&] { return roundedSuperellipsePath(stage(), kStageRadius); }),
                   scheme.surfaceForLevel(SurfaceLevel::card).toQColor());

  // Stretch along the path of travel, thinner across it, by the rubber band of the speed.
  const QPointF velocity(_x->velocity(), _y->velocity());
  const double speed = std::hypot(velocity.x(), velocity.y());
  const double stretch = rubberBand(speed / kStretchSpeed * kMaxStretch, kMaxStretch);
  const QPointF center = cardCenter();
  painter.save();
  painter.translate(center);
  if (speed > 0) {
    const double angle = std::atan2(velocity.y(), velocity.x()) * 180 / std::numbers::pi;
    painter.rotate(angle);
    painter.scale(1 + stretch, 1 - stretch / 2);
    painter.rotate(-angle);
  }
  const QRectF card(-kCardWidth / 2, -kCardHeight / 2, kCardWidth, kCardHeight);
  painter.fillPath(guardedShapePath([&] { return roundedSuperellipsePath(card, kSpringsCardRadius); }),
                   scheme.primaryContainer.toQColor());
  painter.restore();

  const QRectF label(center.x() - kCardWidth / 2, center.y() - kCardHeight / 2, kCardWidth, kCardHeight);
  drawText(painter, label, _springs[_selected].name, resolveAppTextStyle(AppTextStyle::headline, *_theme),
           scheme.onPrimaryContainer);
}

}  // namespace brisel::gallery
