#include "brisel_ui/gallery/dashboard_page.h"

#include <QPainter>
#include <QPainterPath>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/widgets/scope.h"
#include "brisel_ui/widgets/theme.h"

namespace brisel::gallery {

namespace {

constexpr double kMargin = 24;
constexpr double kGap = 16;
constexpr double kCardRadius = 22;
constexpr double kTileRadius = 14;
constexpr double kPillHeight = 40;
constexpr double kLabelHeight = 28;
constexpr double kDot = 12;

// Plain rounded rectangles: the page shows colours, and stays apart from the shape code.
void fillRounded(QPainter& painter, const QRectF& rect, double radius, Color color) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  painter.fillPath(path, color.toQColor());
}

}  // namespace

DashboardPage::DashboardPage(QWidget* parent)
    : QWidget(parent), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        _colors = DashboardColors::of(*_watcher);
        update();
      })) {
  _watcher->refreshNow();
}

void DashboardPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const DashboardColors& c = _colors;
  const Color text = _theme->colorScheme().onSurface;
  const TextStyle caption = resolveAppTextStyle(AppTextStyle::caption1, *_theme);
  const TextStyle label = resolveAppTextStyle(AppTextStyle::subheadline, *_theme, true);
  const auto name = [&](const QRectF& area, const char* field, Color color) {
    drawText(painter, QRectF(area.left() + 16, area.top() + 8, area.width() - 32, kLabelHeight),
             QString::fromLatin1(field), caption, color, Qt::AlignLeft | Qt::AlignVCenter);
  };

  fillRounded(painter, QRectF(rect()), 0, c.page);
  drawText(painter, QRectF(kMargin, kMargin - 8, width() - 2 * kMargin, 32), QStringLiteral("page"), caption, text,
           Qt::AlignLeft | Qt::AlignVCenter);

  // The levels nest: a block on a card, an inset in the block.
  const double top = kMargin + 32;
  const double columnWidth = (width() - 2 * kMargin - kGap) / 2;
  const QRectF card(kMargin, top, columnWidth, height() - top - kMargin);
  fillRounded(painter, card, kCardRadius, c.card);
  name(card, "card", text);
  const QRectF block = card.adjusted(kGap, kLabelHeight + kGap, -kGap, -kGap);
  fillRounded(painter, block, kTileRadius, c.block);
  name(block, "block", text);
  const QRectF inset = block.adjusted(kGap, kLabelHeight + kGap, -kGap, -kGap);
  fillRounded(painter, inset, kTileRadius, c.inset);
  name(inset, "inset", text);

  // The colours that sit on a card.
  const QRectF accents(card.right() + kGap, top, columnWidth, card.height());
  fillRounded(painter, accents, kCardRadius, c.card);
  name(accents, "card", text);
  QRectF row(accents.left() + kGap, accents.top() + kLabelHeight + kGap, accents.width() - 2 * kGap, kPillHeight);
  fillRounded(painter, row, kTileRadius, c.primaryTint);
  drawText(painter, row, QStringLiteral("primaryTint"), label, text);
  row.translate(0, kPillHeight + kGap);
  fillRounded(painter, row, kPillHeight / 2, c.successContainer);
  drawText(painter, row, QStringLiteral("successContainer"), label, c.onSuccessContainer);
  row.translate(0, kPillHeight + kGap);
  fillRounded(painter, row, kPillHeight / 2, c.warningContainer);
  drawText(painter, row, QStringLiteral("warningContainer"), label, c.onWarningContainer);
  row.translate(0, kPillHeight + kGap);
  painter.setPen(Qt::NoPen);
  painter.setBrush(c.warning.toQColor());
  painter.drawEllipse(QRectF(row.left() + 4, row.center().y() - kDot / 2, kDot, kDot));
  drawText(painter, row.adjusted(4 + kDot + 10, 0, 0, 0), QStringLiteral("warning"), label, c.warning,
           Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace brisel::gallery
