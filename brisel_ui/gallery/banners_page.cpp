#include "brisel_ui/gallery/banners_page.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

constexpr int kBannersMargin = 24;
constexpr int kBannersGap = 16;
constexpr int kBannersHeader = 28;
constexpr int kChipsHeight = 32;
constexpr int kBannersChipGap = 8;
constexpr double kPaneRadius = 22;
constexpr double kLineHeight = 12;
constexpr double kLineGap = 14;

// The placeholder content under the banners: a pane with lines of "text" in it.
void paintBannerBackdrop(QPainter& painter, const QRectF& pane, const ColorScheme& scheme) {
  QPainterPath path;
  path.addRoundedRect(pane, kPaneRadius, kPaneRadius);
  painter.fillPath(path, scheme.surfaceForLevel(SurfaceLevel::card).toQColor());
  const QColor line = scheme.outlineVariant.toQColor();
  double y = pane.top() + 96;
  for (int i = 0; y + kLineHeight < pane.bottom() - 16; ++i, y += kLineHeight + kLineGap) {
    const double width = (pane.width() - 48) * (i % 3 == 2 ? 0.55 : 0.9);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(pane.left() + 24, y, width, kLineHeight), kLineHeight / 2, kLineHeight / 2);
    painter.fillPath(bar, line);
  }
}

}  // namespace

BannersPage::BannersPage(QWidget* parent)
    : QWidget(parent),
      _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        update();
      })),
      _stacked(new BannerHost(this)),
      _single(new BannerHost(this)) {
  _watcher->refreshNow();
  _stacked->setStacked(true);
  _stacked->setTopOffset(16);
  _single->setTopOffset(16);
  for (BannerHost* host : {_stacked, _single}) _queueChanges.push_back(host->queue().addListener([this] { update(); }));

  _stacked->showBanner(QStringLiteral("Profile “Home” updated"));
  _stacked->showBanner(QStringLiteral("Could not reach the core: the connection was refused. Check that no other "
                                      "program uses the mixed port and start again."),
                       BannerLevel::error);
  _stacked->showBanner(QStringLiteral("The subscription expires in 3 days"), BannerLevel::warning, [] {});
  _stacked->showBanner(QStringLiteral("Waiting: shown when a banner leaves"));
  _single->showBanner(QStringLiteral("Copied to the clipboard"), BannerLevel::success);
  _single->showBanner(QStringLiteral("Waiting one"));
  _single->showBanner(QStringLiteral("Waiting two"), BannerLevel::error);

  int counter = 0;
  const auto addChip = [&](const QString& text, BannerLevel level) {
    auto* chip = new Chip(text, this);
    chip->setOnPressed([this, text, level, counter]() mutable {
      const QString message = QStringLiteral("%1 banner %2").arg(text).arg(++counter);
      _stacked->showBanner(message, level);
      _single->showBanner(message, level);
    });
    _chips.push_back(chip);
  };
  addChip(QStringLiteral("Info"), BannerLevel::info);
  addChip(QStringLiteral("Success"), BannerLevel::success);
  addChip(QStringLiteral("Warning"), BannerLevel::warning);
  addChip(QStringLiteral("Error"), BannerLevel::error);
}

void BannersPage::resizeEvent(QResizeEvent*) {
  const int columnWidth = (width() - 2 * kBannersMargin - kBannersGap) / 2;
  const int top = kBannersMargin + kBannersHeader;
  const int bottom = height() - kBannersMargin - kChipsHeight - kBannersGap;
  _stacked->setGeometry(kBannersMargin, top, columnWidth, bottom - top);
  _single->setGeometry(kBannersMargin + columnWidth + kBannersGap, top, columnWidth, bottom - top);
  int x = kBannersMargin;
  for (QWidget* chip : _chips) {
    const int w = 96;
    chip->setGeometry(x, height() - kBannersMargin - kChipsHeight, w, kChipsHeight);
    x += w + kBannersChipGap;
  }
}

void BannersPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& scheme = _theme->colorScheme();
  const TextStyle caption = resolveAppTextStyle(AppTextStyle::caption1, *_theme);
  for (BannerHost* host : {_stacked, _single}) {
    paintBannerBackdrop(painter, QRectF(host->geometry()), scheme);
    const int waiting = int(host->queue().queue().size());
    const QString title = QStringLiteral("%1 · %2 waiting")
                              .arg(host->stacked() ? QStringLiteral("Stacked") : QStringLiteral("Single"))
                              .arg(waiting);
    drawText(painter, QRectF(host->x(), kBannersMargin - 4, host->width(), kBannersHeader), title, caption,
             scheme.onSurface, Qt::AlignLeft | Qt::AlignVCenter);
  }
}

}  // namespace brisel::gallery
