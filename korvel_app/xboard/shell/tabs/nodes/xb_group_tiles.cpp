#include "korvel_app/xboard/shell/tabs/nodes/xb_group_tiles.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "brisel_ui/overlays/anchored_popup.h"
#include "korvel_app/xboard/shell/tabs/home/home_style.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard::detail {

namespace {

struct TileStyle {
  double verticalRadius = 16;
  double horizontalRadius = 30;
  QMarginsF verticalPadding{14, 12, 14, 12};
  double horizontalPadding = 15;
  double verticalGap = 6;
  double nameSize = 14;
  double stripNameSize = 13.5;
  double badgeGap = 8;
  double border = 1.4;
  double badgeSize = 11;
  QMarginsF badgePadding{7, 2, 7, 2};
  // The strip: 2 above the tiles, 8 below, 16 at the ends, 8 between.
  double stripTop = 2;
  double stripBottom = 8;
  double stripSide = 16;
  double stripGap = 8;
  double railWidth = 160;
  double railTop = 2;
  double railBottom = 16;
  double railTitleSize = 12;
  double railTitleGap = 10;
};
constexpr TileStyle kTile;

// The name broken into at most two lines of `width`, the second elided.
QStringList nameLines(const QString& name, const QFont& font, double width) {
  QStringList lines;
  QTextLayout layout(name, font);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max(1.0, width));
    if (lines.size() == 1) {
      lines.push_back(QFontMetricsF(font).elidedText(name.mid(line.textStart()), Qt::ElideRight, width));
      break;
    }
    lines.push_back(name.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  if (lines.isEmpty()) lines.push_back(QString());
  return lines;
}

// The tiles' row or column; it draws the selected tile's coloured shadow behind the tiles, so
// that the shadow reaches past the tile into the gaps.
class TileRow : public XbPainted {
 public:
  using XbPainted::XbPainted;
  std::vector<GroupTile*> tiles;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (GroupTile* tile : tiles) {
      if (!tile->selected()) continue;
      const QRectF box = tile->box().translated(tile->pos());
      brisel::paintPopupShadows(p, box, tile->radius(), {{scheme().primary.withOpacity(0.45), QPointF(0, 6), 16, -6}});
    }
  }
};

// The selected tile's gradient, light end first. The light end is the primary 12 % towards
// white, and both ends are darkened where white text would not read on them at 4.5:1.
std::pair<brisel::Color, brisel::Color> selectedFill(brisel::Color primary) {
  const QColor white(Qt::white);
  brisel::Color dark = primary;
  for (double t = 0.05; html::contrastRatioOver(white, dark.toQColor()) < 4.5 && t <= 0.5; t += 0.05)
    dark = brisel::Color::lerp(primary, brisel::Color(0xFF000000), t);
  brisel::Color light = brisel::Color::lerp(dark, brisel::Color(0xFFFFFFFF), 0.12);
  for (double t = 0.11; html::contrastRatioOver(white, light.toQColor()) < 4.5 && t > 0; t -= 0.01)
    light = brisel::Color::lerp(dark, brisel::Color(0xFFFFFFFF), t);
  if (html::contrastRatioOver(white, light.toQColor()) < 4.5) light = dark;
  return {light, dark};
}

}  // namespace

QSizeF CountBadge::size(const QFont& font) const {
  const QFontMetricsF m(font);
  const double w = m.horizontalAdvance(QString::number(count)) + kTile.badgePadding.left() + kTile.badgePadding.right();
  const double h = m.height() + kTile.badgePadding.top() + kTile.badgePadding.bottom();
  return {std::max(w, h), h};
}

void CountBadge::paint(QPainter& p, const QPointF& topLeft, const QFont& font, brisel::Color primary,
                       brisel::Color background) const {
  const QRectF pill(topLeft, size(font));
  p.setPen(Qt::NoPen);
  // A translucent white pill would leave white figures unreadable on the brand fill: a faint
  // dark one keeps them above 4.5:1.
  p.setBrush((selected ? brisel::Color(0xFF000000).withOpacity(0.18) : primary.withOpacity(0.12)).toQColor());
  p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  p.setFont(font);
  // On a dark card the brand red alone is too dim for the small figures.
  p.setPen(selected ? QColor(Qt::white)
                    : readableInk(primary, brisel::Color::alphaBlend(primary.withOpacity(0.12), background)));
  p.drawText(pill, Qt::AlignCenter, QString::number(count));
}

GroupTile::GroupTile(std::string name, int count, bool selected, bool vertical,
                     std::function<void(const std::string&)> onSelect, QWidget* parent)
    : XbPainted(parent),
      _name(std::move(name)),
      _count(count),
      _selected(selected),
      _vertical(vertical),
      _onSelect(std::move(onSelect)) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QString::fromStdString(_name));
  setSizePolicy(vertical ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The text's size follows the theme: the tile asks for its room again.
  (new brisel::ScopeWatcher(this, [this] {
    updateGeometry();
    update();
  }))->refreshNow();
}

QFont GroupTile::nameFont() const {
  return homeFont(watcher(), _vertical ? kTile.nameSize : kTile.stripNameSize, _vertical ? 600 : 700);
}

QFont GroupTile::badgeFont() const { return homeFont(watcher(), kTile.badgeSize, 600); }

QSize GroupTile::sizeHint() const {
  const QFontMetricsF m(nameFont());
  const double text = m.horizontalAdvance(QString::fromStdString(_name));
  if (!_vertical) {
    const double height = GroupTabBar::kHorizontalHeight - kTile.stripTop - kTile.stripBottom;
    return QSize(int(std::ceil(text + 2 * kTile.horizontalPadding + 2 * kTile.border + 1)), int(height));
  }
  const int width = int(kTile.railWidth);
  return QSize(width, heightForWidth(width));
}

QSize GroupTile::minimumSizeHint() const {
  if (!_vertical) return sizeHint();
  return QSize(60, heightForWidth(60));
}

int GroupTile::heightForWidth(int width) const {
  if (!_vertical) return sizeHint().height();
  const QFont font = nameFont();
  const CountBadge badge{_count, _selected};
  const QSizeF badgeSize = badge.size(badgeFont());
  const double textWidth =
      width - kTile.verticalPadding.left() - kTile.verticalPadding.right() - badgeSize.width() - kTile.badgeGap;
  const int lines = int(nameLines(QString::fromStdString(_name), font, textWidth).size());
  const double content = std::max(lines * QFontMetricsF(font).lineSpacing(), badgeSize.height());
  return int(std::ceil(content + kTile.verticalPadding.top() + kTile.verticalPadding.bottom() + kTile.verticalGap));
}

double GroupTile::radius() const {
  return std::min(_vertical ? kTile.verticalRadius : kTile.horizontalRadius, box().height() / 2);
}

QRectF GroupTile::box() const {
  QRectF r(rect());
  if (_vertical) r.setBottom(r.bottom() - kTile.verticalGap);
  return r.adjusted(kTile.border / 2, kTile.border / 2, -kTile.border / 2, -kTile.border / 2);
}

void GroupTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF b = box();
  const double radius = this->radius();
  const brisel::Color primary = scheme().primary;
  if (_selected) {
    const auto [light, dark] = selectedFill(primary);
    QLinearGradient fill(b.topLeft(), b.bottomRight());
    fill.setColorAt(0, light.toQColor());
    fill.setColorAt(1, dark.toQColor());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
  } else {
    p.setPen(QPen(tokens().border.toQColor(), kTile.border));
    p.setBrush(tokens().card.toQColor());
  }
  if (_pressed) p.setOpacity(0.85);
  p.drawRoundedRect(b, radius, radius);
  const QColor ink = _selected ? QColor(Qt::white) : tokens().textPrimary.toQColor();
  const QFont font = nameFont();
  const QFontMetricsF m(font);
  const QString name = QString::fromStdString(_name);
  p.setFont(font);
  p.setPen(ink);
  if (!_vertical) {
    p.drawText(b.adjusted(kTile.horizontalPadding, 0, -kTile.horizontalPadding, 0), Qt::AlignCenter,
               m.elidedText(name, Qt::ElideRight, b.width() - 2 * kTile.horizontalPadding));
    return;
  }
  const CountBadge badge{_count, _selected};
  const QFont small = badgeFont();
  const QSizeF badgeSize = badge.size(small);
  const QRectF content = b.marginsRemoved(kTile.verticalPadding);
  const double textWidth = content.width() - badgeSize.width() - kTile.badgeGap;
  const QStringList lines = nameLines(name, font, textWidth);
  const double textHeight = lines.size() * m.lineSpacing();
  double y = content.center().y() - textHeight / 2;
  double widest = 0;
  for (const QString& line : lines) {
    p.drawText(QPointF(content.left(), y + m.ascent()), line);
    widest = std::max(widest, m.horizontalAdvance(line));
    y += m.lineSpacing();
  }
  badge.paint(p, QPointF(content.left() + widest + kTile.badgeGap, content.center().y() - badgeSize.height() / 2),
              small, primary, tokens().card);
}

void GroupTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pressed = true;
  update();
}

void GroupTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool inside = _pressed && box().contains(event->position());
  _pressed = false;
  update();
  if (inside && _onSelect) _onSelect(_name);
}

GroupTabBar::GroupTabBar(const std::vector<XbGroupSummary>& groups, const std::string& selected,
                         std::function<void(const std::string&)> onSelect, Axis axis, QWidget* parent)
    : QWidget(parent) {
  const bool vertical = axis == Axis::vertical;
  auto* tiles = new TileRow;
  QBoxLayout* row = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(tiles)) : new QHBoxLayout(tiles);
  row->setSpacing(vertical ? 0 : int(kTile.stripGap));
  if (vertical) {
    row->setContentsMargins(0, 0, 0, 0);
  } else {
    row->setContentsMargins(int(kTile.stripSide), int(kTile.stripTop), int(kTile.stripSide), int(kTile.stripBottom));
  }
  for (const XbGroupSummary& group : groups) {
    auto* tile = new GroupTile(group.name, int(group.items.size()), group.name == selected, vertical, onSelect);
    _tiles.push_back(tile);
    tiles->tiles.push_back(tile);
    row->addWidget(tile);
  }
  if (!vertical) row->addStretch(1);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  if (vertical) {
    frame->addWidget(tiles);
    return;
  }
  setFixedHeight(kHorizontalHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _strip = makeXbScrollArea(tiles);
  _strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frame->addWidget(_strip);
}

GroupRail::GroupRail(const std::vector<XbGroupSummary>& groups, const std::string& selected,
                     std::function<void(const std::string&)> onSelect, QWidget* parent)
    : QWidget(parent) {
  setFixedWidth(kWidth);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, int(kTile.railTop), 0, int(kTile.railBottom));
  column->setSpacing(0);
  column->addWidget(new XbLabel(QStringLiteral("线路分组"), {.size = kTile.railTitleSize,
                                                             .weight = 600,
                                                             .ink = XbInk::textSecondary,
                                                             .letterSpacing = 1}));
  column->addSpacing(int(kTile.railTitleGap));
  _bar = new GroupTabBar(groups, selected, std::move(onSelect), GroupTabBar::Axis::vertical);
  column->addWidget(_bar);
  column->addStretch(1);
  _scroll = makeXbScrollArea(body);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(_scroll);
}

}  // namespace korvel::xboard::detail
