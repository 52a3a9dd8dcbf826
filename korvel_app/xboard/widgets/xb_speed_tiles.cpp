#include "korvel_app/xboard/widgets/xb_speed_tiles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/providers/xb_traffic_adapter.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/xb_format.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

namespace {

struct SpeedTileStyle {
  QMarginsF inset{16, 16, 16, 16};
  double radius = 22;
  double iconBox = 36;
  double iconBoxRadius = 10;
  double iconSize = 19;
  double iconToValue = 9;
  double valueToTitle = 5;
  double valueSize = 20;
  double unitSize = 12;
  double titleSize = 13;
};
constexpr SpeedTileStyle kTile;

constexpr brisel::Color kUploadGreen = kXbGreen;

}  // namespace

XbSpeedText formatSpeedTile(double bytesPerSecond) {
  const double kbps = bytesPerSecond * 8 / 1000;
  // A sample the core could not measure reads as no traffic.
  if (!std::isfinite(kbps) || kbps <= 0) return {QStringLiteral("0"), QStringLiteral("Kbps")};
  if (kbps < 1000) return {QString::number(std::llround(kbps)), QStringLiteral("Kbps")};
  const double mbps = kbps / 1000;
  if (mbps >= 100) return {QString::number(std::llround(mbps)), QStringLiteral("Mbps")};
  return {QString::number(mbps, 'f', 1), QStringLiteral("Mbps")};
}

namespace detail {

// What the tile's card holds: painted, in the theme's text colours.
class SpeedTile::Face : public XbPainted {
 public:
  explicit Face(const SpeedTile::Content* content) : _content(content) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  QFont font(double size, int weight) const {
    return xbTextStyle(brisel::Theme::of(watcher()), screens::measureIn(watcher()), size, weight, {}).toFont();
  }
  double valueLineHeight() const {
    return std::max(QFontMetricsF(font(kTile.valueSize, 700)).height(),
                    QFontMetricsF(font(kTile.unitSize, 600)).height());
  }

  QSize sizeHint() const override {
    const QFontMetricsF value(font(kTile.valueSize, 700));
    const QFontMetricsF unit(font(kTile.unitSize, 600));
    const QFontMetricsF title(font(kTile.titleSize, 400));
    double valueWidth = value.horizontalAdvance(_content->value);
    if (!_content->unit.isEmpty()) valueWidth += value.horizontalAdvance(QLatin1Char(' ')) + unit.horizontalAdvance(_content->unit);
    const double width = std::max({kTile.iconBox, valueWidth, title.horizontalAdvance(_content->title)});
    const double height = kTile.iconBox + kTile.iconToValue + valueLineHeight() + kTile.valueToTitle + title.height();
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
  }
  QSize minimumSizeHint() const override { return QSize(int(kTile.iconBox), sizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisel::ColorScheme& colours = scheme();
    const QRectF iconBox(0, 0, kTile.iconBox, kTile.iconBox);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().muted.toQColor());
    p.drawRoundedRect(iconBox, kTile.iconBoxRadius, kTile.iconBoxRadius);
    if (_content->icon)
      brisel::paintGlyphIcon(p, iconBox, *_content->icon, kTile.iconSize, 0, _content->colour, layoutDirection());

    // The value and its unit share one baseline; the kit's faces have figures of equal width.
    const QFont valueFont = font(kTile.valueSize, 700);
    const QFont unitFont = font(kTile.unitSize, 600);
    const QFontMetricsF value(valueFont);
    const QFontMetricsF unit(unitFont);
    const double lineTop = iconBox.bottom() + kTile.iconToValue;
    const double baseline = lineTop + std::max(value.ascent(), unit.ascent());
    const double available = width();
    const QString shownValue = value.elidedText(_content->value, Qt::ElideRight, available);
    p.setFont(valueFont);
    p.setPen(colours.onSurface.toQColor());
    p.drawText(QPointF(0, baseline), shownValue);
    if (!_content->unit.isEmpty()) {
      const double left = value.horizontalAdvance(shownValue) + value.horizontalAdvance(QLatin1Char(' '));
      p.setFont(unitFont);
      p.setPen(colours.onSurfaceVariant.toQColor());
      p.drawText(QPointF(left, baseline), unit.elidedText(_content->unit, Qt::ElideRight, std::max(0.0, available - left)));
    }

    const QFont titleFont = font(kTile.titleSize, 400);
    const QFontMetricsF title(titleFont);
    const double titleTop = lineTop + valueLineHeight() + kTile.valueToTitle;
    p.setFont(titleFont);
    p.setPen(colours.onSurfaceVariant.toQColor());
    p.drawText(QRectF(0, titleTop, available, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
               title.elidedText(_content->title, Qt::ElideRight, available));
  }

 private:
  const SpeedTile::Content* _content;
};

SpeedTile::SpeedTile(Content content, QWidget* parent)
    : XbCard(new Face(&_content), {.inset = kTile.inset, .radius = kTile.radius}, parent), _content(std::move(content)) {
  _face = static_cast<Face*>(child());
  setAccessibleName(_content.title);
}

void SpeedTile::setContent(Content content) {
  if (content == _content) return;
  const bool resized = content.value.size() != _content.value.size() || content.unit != _content.unit;
  _content = std::move(content);
  setAccessibleName(_content.title);
  if (resized) updateGeometry();
  _face->update();
}

SpeedTilesDesktop::SpeedTilesDesktop(container::ProviderContainer& container, std::optional<std::int64_t> latency,
                                     QWidget* parent)
    : QWidget(parent), _latency(latency) {
  _tiles[0] = new SpeedTile({.icon = glyphs::south(), .title = QStringLiteral("下载")}, this);
  _tiles[1] = new SpeedTile({.icon = glyphs::north(), .colour = kUploadGreen, .title = QStringLiteral("上传")}, this);
  _tiles[2] = new SpeedTile({.icon = glyphs::networkPing(), .title = QStringLiteral("延迟")}, this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _theme = new brisel::ScopeWatcher(this, [this] {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_theme);
    _primary = scheme.primary;
    _variant = scheme.onSurfaceVariant;
    _show();
  });
  _providers = new container::WidgetWatcher(this, container, [this] {
    _speeds = XbTrafficAdapter::currentSpeeds(*_providers);
    _show();
  });
  _theme->refreshNow();
  _providers->refreshNow();
}

void SpeedTilesDesktop::setLatency(std::optional<std::int64_t> latency) {
  if (latency == _latency) return;
  _latency = latency;
  _show();
}

void SpeedTilesDesktop::_show() {
  const auto show = [](SpeedTile* tile, brisel::Color colour, QString value, QString unit) {
    SpeedTile::Content content = tile->content();
    content.colour = colour;
    content.value = std::move(value);
    content.unit = std::move(unit);
    tile->setContent(std::move(content));
  };
  const XbSpeedText down = formatSpeedTile(_speeds.download);
  const XbSpeedText up = formatSpeedTile(_speeds.upload);
  show(_tiles[0], _primary, down.value, down.unit);
  show(_tiles[1], kUploadGreen, up.value, up.unit);
  if (_latency) show(_tiles[2], _variant, formatDelayValue(*_latency), QStringLiteral("ms"));
  else show(_tiles[2], _variant, QStringLiteral("--"), QString());
}

int SpeedTilesDesktop::_tileWidth(int width) const {
  // Neighbouring tiles' shadow rooms make up part of the gap between their cards.
  const QMarginsF room = XbCard::shadowRoom();
  const double boxes = width - room.left() - room.right() - 2 * kGap;
  return std::max(0, int(std::floor(boxes / 3 + room.left() + room.right())));
}

QSize SpeedTilesDesktop::sizeHint() const {
  int tileWidth = 0;
  for (SpeedTile* tile : _tiles) tileWidth = std::max(tileWidth, tile->sizeHint().width());
  const int width = _widthFor(tileWidth);
  return QSize(width, heightForWidth(width));
}

QSize SpeedTilesDesktop::minimumSizeHint() const {
  int tileWidth = 0;
  for (SpeedTile* tile : _tiles) tileWidth = std::max(tileWidth, tile->minimumSizeHint().width());
  const int width = _widthFor(tileWidth);
  return QSize(width, heightForWidth(width));
}

int SpeedTilesDesktop::_widthFor(int tileWidth) {
  const QMarginsF room = XbCard::shadowRoom();
  return int(std::ceil(3 * (tileWidth - room.left() - room.right()) + 2 * kGap + room.left() + room.right()));
}

int SpeedTilesDesktop::heightForWidth(int width) const {
  const int tileWidth = _tileWidth(width);
  int height = 0;
  for (SpeedTile* tile : _tiles) height = std::max(height, tile->heightForWidth(tileWidth));
  return height;
}

void SpeedTilesDesktop::resizeEvent(QResizeEvent*) {
  const QMarginsF room = XbCard::shadowRoom();
  const int tileWidth = _tileWidth(width());
  const double box = tileWidth - room.left() - room.right();
  for (std::size_t i = 0; i < _tiles.size(); ++i) {
    const double left = double(i) * (box + kGap);
    _tiles[i]->setGeometry(int(std::lround(left)), 0, tileWidth, height());
  }
}

}  // namespace detail
}  // namespace korvel::xboard
