#include "brisel_ui/gallery/dashboard_page.h"

#include <QPainter>
#include <QPainterPath>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

constexpr double kDashboardMargin = 24;
constexpr double kDashboardGap = 16;
constexpr double kDashboardCardRadius = 22;
constexpr double kTileRadius = 14;
constexpr double kPillHeight = 40;
constexpr double kLabelHeight = 28;
constexpr double kDot = 12;

// Plain rounded rectangles: the page shows colours, and stays apart from the shape code.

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
  drawText(painter, QRectF(kDashboardMargin, kDashboardMargin - 8, width() - 2 * kDashboardMargin, 32),
           QStringLiteral("page"), caption, text, Qt::AlignLeft | Qt::AlignVCenter);

  // The levels nest: a block on a card, an inset in the block.
  const double top = kDashboardMargin + 32;
  const double columnWidth = (width() - 2 * kDashboardMargin - kDashboardGap) / 2;
  const QRectF card(kDashboardMargin, top, columnWidth, height() - top - kDashboardMargin);
  fillRounded(painter, card, kDashboardCardRadius, c.card);
  name(card, "card", text);
  const QRectF block = card.adjusted(kDashboardGap, kLabelHeight + kDashboardGap, -kDashboardGap, -kDashboardGap);
  fillRounded(painter, block, kTileRadius, c.block);
  name(block, "block", text);
  const QRectF inset = block.adjusted(kDashboardGap, kLabelHeight + kDashboardGap, -kDashboardGap, -kDashboardGap);
  fillRounded(painter, inset, kTileRadius, c.inset);
  name(inset, "inset", text);

  // The colours that sit on a card.
  const QRectF accents(card.right() + kDashboardGap, top, columnWidth, card.height());
  fillRounded(painter, accents, kDashboardCardRadius, c.card);
  name(accents, "card", text);
  QRectF row(accents.left() + kDashboardGap, accents.top() + kLabelHeight + kDashboardGap,
             accents.width() - 2 * kDashboardGap, kPillHeight);
  fillRounded(painter, row, kTileRadius, c.primaryTint);
  drawText(painter, row, QStringLiteral("primaryTint"), label, text);
  row.translate(0, kPillHeight + kDashboardGap);
  fillRounded(painter, row, kPillHeight / 2, c.successContainer);
  drawText(painter, row, QStringLiteral("successContainer"), label, c.onSuccessContainer);
  row.translate(0, kPillHeight + kDashboardGap);
  fillRounded(painter, row, kPillHeight / 2, c.warningContainer);
  drawText(painter, row, QStringLiteral("warningContainer"), label, c.onWarningContainer);
  row.translate(0, kPillHeight + kDashboardGap);
  painter.setPen(Qt::NoPen);
  painter.setBrush(c.warning.toQColor());
  painter.drawEllipse(QRectF(row.left() + 4, row.center().y() - kDot / 2, kDot, kDot));
  drawText(painter, row.adjusted(4 + kDot + 10, 0, 0, 0), QStringLiteral("warning"), label, c.warning,
           Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace brisel::gallery
