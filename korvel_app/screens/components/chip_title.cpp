#include "korvel_app/screens/components/chip_title.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/relative_time.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/subscription_views.h"

namespace korvel::screens {

namespace {

struct ChipTitleStyle {
  double gap = 8;
  // Horizontal padding of each chip, on each side.
  double tagPadding = 6;
  double expirePadding = 8;
  double chipVerticalPadding = 2;
  double tagRadius = 8;
  double backgroundOpacity = 0.15;
};
constexpr ChipTitleStyle kChipTitle;

}  // namespace

ChipTitle::ChipTitle(Options options, QWidget* parent)
    : QWidget(parent),
      _options(std::move(options)),
      _title(new EmojiText({}, std::nullopt, 1, TextOverflow::ellipsis, this)),
      _expireTarget(new QWidget(this)) {
  // Not transparent to the pointer as a whole: the expiry chip must be found under it for its
  // tooltip. Presses are not taken, so they still reach the row or card below.
  brisel::Tooltip::attach(_expireTarget, l10n::currentAppLocalizations().expireTime());
  _expireTarget->hide();
  _watcher = new brisel::ScopeWatcher(this, [this] { refresh(); });
  _watcher->refreshNow();
}

ChipTitle::~ChipTitle() = default;

void ChipTitle::setOptions(Options options) {
  _options = std::move(options);
  refresh();
}

QString ChipTitle::expireText(const QDateTime& time) { return l10n::formatDateOnly(time); }

bool ChipTitle::expireChipFits(double available, double titleWidth, double tagWidth, double expireWidth) {
  return available - (tagWidth + expireWidth + kChipTitle.gap) >= std::min(titleWidth, available / 2);
}

void ChipTitle::refresh() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  measureIn(*_watcher);
  _title->setStyle(brisel::resolveAppTextStyle(_options.style.value_or(brisel::AppTextStyle::body), theme));
  _title->setText(_options.title);
  relayout();
  updateGeometry();
}

QSize ChipTitle::sizeHint() const {
  const QSize title = _title->sizeHint();
  return {title.width(), std::max(title.height(), 1)};
}

QSize ChipTitle::minimumSizeHint() const { return {0, _title->sizeHint().height()}; }

void ChipTitle::resizeEvent(QResizeEvent*) { relayout(); }

void ChipTitle::relayout() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const brisel::Measure* measure = measureIn(*_watcher);
  const brisel::TextStyle chipStyle = brisel::resolveAppTextStyle(brisel::AppTextStyle::caption1, theme, true);
  const auto chipSize = [&](const QString& text, double padding) {
    const QSizeF size = measure ? measure->sizeOf(text, chipStyle, 1) : QSizeF(text.size() * 6, 14);
    return QSizeF(size.width() + 2 * padding, size.height() + 2 * kChipTitle.chipVerticalPadding);
  };
  const double available = width();
  const double titleWidth = _title->sizeHint().width();
  const double lineHeight = height();

  QSizeF tag;
  if (_options.tag) tag = chipSize(*_options.tag, kChipTitle.tagPadding);
  QSizeF expire;
  _showExpire = false;
  if (_options.expireTime) {
    expire = chipSize(expireText(*_options.expireTime), kChipTitle.expirePadding);
    const double tagPart = _options.tag ? tag.width() + kChipTitle.gap : 0;
    _showExpire = expireChipFits(available, titleWidth, tagPart, expire.width());
  }
  double chips = 0;
  if (_options.tag) chips += tag.width() + kChipTitle.gap;
  if (_showExpire) chips += expire.width() + kChipTitle.gap;
  const double titleSpace = std::max(0.0, std::min(titleWidth, available - chips));
  _title->setGeometry(QRectF(0, 0, titleSpace, lineHeight).toAlignedRect());
  double x = titleSpace + kChipTitle.gap;
  _tagRect = {};
  if (_options.tag) {
    _tagRect = QRectF(x, (lineHeight - tag.height()) / 2, tag.width(), tag.height());
    x += tag.width() + kChipTitle.gap;
  }
  _expireRect = _showExpire ? QRectF(x, (lineHeight - expire.height()) / 2, expire.width(), expire.height()) : QRectF();
  _expireTarget->setGeometry(_expireRect.toAlignedRect());
  _expireTarget->setVisible(_showExpire);
  update();
}

void ChipTitle::paintEvent(QPaintEvent*) {
  if (_tagRect.isEmpty() && _expireRect.isEmpty()) return;
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  const brisel::ColorScheme& scheme = theme.colorScheme();
  const brisel::Measure* measure = measureIn(*_watcher);
  brisel::TextStyle chipStyle = brisel::resolveAppTextStyle(brisel::AppTextStyle::caption1, theme, true);
  if (measure) chipStyle.fontSize = measure->scaled(chipStyle.fontSize);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(chipStyle.toFont());
  const auto pill = [&](const QRectF& rect, double radius, brisel::Color fill, brisel::Color text, const QString& label) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.toQColor());
    painter.drawRoundedRect(rect, radius, radius);
    painter.setPen(text.toQColor());
    painter.drawText(rect, Qt::AlignCenter, label);
  };
  if (!_tagRect.isEmpty() && _options.tag) {
    const brisel::Color fill = scheme.surfaceForLevel(brisel::nestedSurfaceLevelOf(*_watcher));
    pill(_tagRect, kChipTitle.tagRadius, fill, scheme.onSurfaceVariant, *_options.tag);
  }
  if (!_expireRect.isEmpty() && _options.expireTime) {
    ExpireChip::paint(painter, _expireRect, *_options.expireTime, QDateTime::currentDateTime(), scheme.primary,
                      scheme.error, chipStyle.toFont(), scheme.primaryText());
  }
}

}  // namespace korvel::screens
