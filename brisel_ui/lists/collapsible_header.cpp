#include "brisel_ui/lists/collapsible_header.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/controls/card_surface.h"
#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

struct HeaderStyle {
  double radius = 16;
  double spacing = 8;
  double rowPadding = 8;
  QMarginsF outer{8, 12, 8, 0};
  double chevron = 20;
  // Rows of an opening group: the height a row is taken to have.
  double unfoldRowHeight = 48;
};
constexpr HeaderStyle kHeaderStyle;

}  // namespace

UnfoldEntry unfoldEntryAt(double animation, int index, double span) {
  const double half = span / 2;
  const double c = half > 0 ? std::min(std::abs(half - index - 0.5) / half, 1.0) : 0.0;
  const Interval fade(c / 2, 0.5 + c / 2, curves::kLinear);
  return {-(index + 0.5) * (1 - animation), fade.transform(std::clamp(animation, 0.0, 1.0))};
}

UnfoldRows unfoldRowsFor(int count, double windowHeight, double headerExtent) {
  const int rows = std::min(count, int(std::floor(windowHeight / kHeaderStyle.unfoldRowHeight)) + 1);
  const double span = std::min<double>(count, headerExtent > 0 ? windowHeight / headerExtent : count);
  return {rows, span};
}

// A button that says whether its group is open.
class AccessibleCollapsibleHeader final : public QAccessibleWidget {
 public:
  explicit AccessibleCollapsibleHeader(CollapsibleHeader* h) : QAccessibleWidget(h, QAccessible::Button) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return header()->shownTitle();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override;
  QStringList actionNames() const override {
    return header()->isEnabledHeader() ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& name) override;

 private:
  CollapsibleHeader* header() const { return static_cast<CollapsibleHeader*>(widget()); }
};

struct CollapsibleHeader::Private {
  QString title;
  int count = 0;
  QWidget* leading = nullptr;
  QWidget* trailing = nullptr;
  double expansion = 1;
  std::function<void()> onTap;
  bool focused = false;
  bool pressing = false;
  korvel::Subscription keyFocus;
  ThemeDataPtr theme;
  ScopeWatcher* watcher = nullptr;

  QRectF rowRect(QSizeF size) const {
    return QRectF(QPointF(0, 0), size).marginsRemoved(kHeaderStyle.outer);
  }
};

QAccessible::State AccessibleCollapsibleHeader::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.disabled = !header()->isEnabledHeader();
  if (header()->isEnabledHeader()) {
    s.expandable = true;
    s.expanded = header()->d->expansion > 0;
    s.collapsed = !s.expanded;
  }
  return s;
}

void AccessibleCollapsibleHeader::doAction(const QString& name) {
  if (name == pressAction() && header()->d->onTap) header()->d->onTap();
}

namespace {
QAccessibleInterface* headerAccessibleFactory(const QString&, QObject* object) {
  if (auto* h = dynamic_cast<CollapsibleHeader*>(object)) return new AccessibleCollapsibleHeader(h);
  return nullptr;
}
}  // namespace

CollapsibleHeader::CollapsibleHeader(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>()) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(&headerAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  d->watcher = new ScopeWatcher(this, [this] {
    d->theme = Theme::dataOf(*d->watcher);
    updateGeometry();
    update();
  });
  d->watcher->refreshNow();
  setOnTap(nullptr);
}

CollapsibleHeader::~CollapsibleHeader() = default;

void CollapsibleHeader::setTitle(const QString& title) {
  d->title = title;
  update();
}
void CollapsibleHeader::setCount(int count) {
  d->count = count;
  update();
}
void CollapsibleHeader::setLeading(QWidget* leading) {
  delete d->leading;
  d->leading = leading;
  if (leading) {
    leading->setParent(this);
    leading->show();
  }
  resizeEvent(nullptr);
}
void CollapsibleHeader::setTrailing(QWidget* trailing) {
  delete d->trailing;
  d->trailing = trailing;
  if (trailing) {
    trailing->setParent(this);
    trailing->show();
  }
  resizeEvent(nullptr);
}
void CollapsibleHeader::setExpansion(double expansion) {
  const bool wasOpen = d->expansion > 0;
  d->expansion = expansion;
  update();
  if (wasOpen != (expansion > 0)) {
    QAccessible::State changed;
    changed.expanded = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
}
void CollapsibleHeader::setOnTap(std::function<void()> onTap) {
  d->onTap = std::move(onTap);
  setFocusPolicy(d->onTap ? Qt::StrongFocus : Qt::NoFocus);
  if (d->onTap) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
  update();
}

bool CollapsibleHeader::isEnabledHeader() const { return bool(d->onTap); }
double CollapsibleHeader::chevronTurns() const { return -0.25 + 0.25 * d->expansion; }
bool CollapsibleHeader::focusHighlight() const {
  return isEnabledHeader() && d->focused && FocusMovedByKey::instance().active();
}
QString CollapsibleHeader::shownTitle() const { return d->title + QStringLiteral(" (%1)").arg(d->count); }

QSize CollapsibleHeader::sizeHint() const {
  const QFontMetricsF metrics(resolveAppTextStyle(AppTextStyle::headline, *d->theme).toFont());
  const double row = std::max(metrics.height(), kHeaderStyle.chevron) + 2 * kHeaderStyle.rowPadding;
  return QSize(int(std::ceil(metrics.horizontalAdvance(shownTitle()) + kHeaderStyle.chevron + 4 * kHeaderStyle.spacing)),
               int(std::ceil(row + kHeaderStyle.outer.top() + kHeaderStyle.outer.bottom())));
}

void CollapsibleHeader::resizeEvent(QResizeEvent*) {
  const QRectF row = d->rowRect(size()).adjusted(kHeaderStyle.rowPadding, kHeaderStyle.rowPadding, -kHeaderStyle.rowPadding,
                                                 -kHeaderStyle.rowPadding);
  if (d->leading) {
    const QSize s = d->leading->sizeHint();
    d->leading->setGeometry(QRectF(row.left(), row.center().y() - s.height() / 2.0, s.width(), s.height()).toRect());
  }
  if (d->trailing) {
    const QSize s = d->trailing->sizeHint();
    const double right = row.right() - kHeaderStyle.chevron - kHeaderStyle.spacing;
    d->trailing->setGeometry(
        QRectF(right - s.width(), row.center().y() - s.height() / 2.0, s.width(), s.height()).toRect());
  }
}

void CollapsibleHeader::paintEvent(QPaintEvent*) {
  const ColorScheme& scheme = d->theme->colorScheme();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = d->rowRect(size());
  if (focusHighlight()) paintShapeSide(painter, box, CornerRadii::circular(kHeaderStyle.radius), focusBorderSide(scheme));
  const QRectF row = box.adjusted(kHeaderStyle.rowPadding, kHeaderStyle.rowPadding, -kHeaderStyle.rowPadding, -kHeaderStyle.rowPadding);
  double left = row.left();
  if (d->leading) left += d->leading->width() + kHeaderStyle.spacing;
  double right = row.right() - kHeaderStyle.chevron - kHeaderStyle.spacing;
  if (d->trailing) right -= d->trailing->width() + kHeaderStyle.spacing;

  // The title, then the count in a lighter weight and colour; cut at the end when too long.
  const TextStyle title = resolveAppTextStyle(AppTextStyle::headline, *d->theme);
  TextStyle count = title;
  count.fontWeight = 400;
  const QFont titleFont = title.toFont();
  const QFont countFont = count.toFont();
  const QFontMetricsF tm(titleFont);
  const QFontMetricsF cm(countFont);
  const QString countText = QStringLiteral(" (%1)").arg(d->count);
  const double countWidth = cm.horizontalAdvance(countText);
  const double room = std::max(0.0, right - left);
  const QString shownTitle = tm.elidedText(d->title, Qt::ElideRight, std::max(0.0, room - countWidth));
  const double baseline = row.center().y() - tm.height() / 2 + tm.ascent();
  painter.setFont(titleFont);
  painter.setPen(scheme.onSurface.toQColor());
  painter.drawText(QPointF(left, baseline), shownTitle);
  painter.setFont(countFont);
  painter.setPen(scheme.onSurfaceVariant.toQColor());
  painter.drawText(QPointF(left + tm.horizontalAdvance(shownTitle), baseline), countText);

  // The chevron, pointing down when open, turned a quarter back when folded.
  const QRectF chevron(row.right() - kHeaderStyle.chevron, row.center().y() - kHeaderStyle.chevron / 2, kHeaderStyle.chevron,
                       kHeaderStyle.chevron);
  // The disclosure chevron points right; a quarter turn more points it down.
  painter.save();
  painter.translate(chevron.center());
  painter.rotate(360 * (chevronTurns() + 0.25));
  paintGlyphAt(painter, *glyphs::chevron(), QPointF(0, 0), scheme.onSurfaceVariant, kHeaderStyle.chevron, 0);
  painter.restore();
}

void CollapsibleHeader::mousePressEvent(QMouseEvent* event) {
  if (!d->onTap || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  d->pressing = true;
  event->accept();
}

void CollapsibleHeader::mouseReleaseEvent(QMouseEvent* event) {
  if (!d->pressing || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  d->pressing = false;
  if (rect().contains(event->position().toPoint()) && d->onTap) d->onTap();
  event->accept();
}

void CollapsibleHeader::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (d->onTap && !event->isAutoRepeat() &&
      isActivateKey(key)) {
    d->onTap();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CollapsibleHeader::focusInEvent(QFocusEvent* event) {
  d->focused = true;
  d->keyFocus = FocusMovedByKey::instance().addListener([this] { update(); });
  update();
  QWidget::focusInEvent(event);
}

void CollapsibleHeader::focusOutEvent(QFocusEvent* event) {
  d->focused = false;
  d->keyFocus.cancel();
  update();
  QWidget::focusOutEvent(event);
}

}  // namespace brisel
