#include "korvel_app/screens/components/subscription_views.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/text/selection_area.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/traffic_show.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/relative_time.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/polling/active_polling.h"

namespace korvel::screens {

namespace {

struct SubscriptionViewsStyle {
  std::chrono::seconds tick{60};
  double usageGap = 12;
  double barGap = 6;
  double trackOpacity = 0.16;
  double fadedOpacity = 0.8;
  double chipPaddingX = 8;
  double chipPaddingY = 2;
  double chipOpacity = 0.15;
  int valueLines = 2;
};
constexpr SubscriptionViewsStyle kSubscriptionViews;

QString trafficText(std::int64_t bytes) {
  return common::trafficShowText(common::toTrafficShow(static_cast<double>(bytes)));
}

}  // namespace

LastUpdateTimeText::LastUpdateTimeText(std::optional<QDateTime> dateTime, Options options, QWidget* parent)
    : QWidget(parent),
      _dateTime(std::move(dateTime)),
      _options(options),
      _clock(options.clock ? options.clock : &async::Clock::system()),
      _wallAnchor(QDateTime::currentDateTime()),
      _steadyAnchor(_clock->now()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (!_dateTime) {
    _empty = makeText(QString());
    layout->addWidget(_empty);
    return;
  }
  _ticker = new TickBuilder(
      kSubscriptionViews.tick,
      [this](int) { return makeText(l10n::relativeTimeText(*_dateTime, now(), _options.compact)); }, this,
      _options.clock, _options.lifecycle);
  layout->addWidget(_ticker);
}

LastUpdateTimeText::~LastUpdateTimeText() = default;

QString LastUpdateTimeText::text() const {
  if (_empty) return _empty->text();
  const auto* shown = _ticker ? dynamic_cast<const brisel::StyledText*>(_ticker->content()) : nullptr;
  return shown ? shown->text() : QString();
}

brisel::StyledText* LastUpdateTimeText::makeText(const QString& text) {
  auto* label = new brisel::StyledText(text);
  label->setMaxLines(1);
  if (_options.style) label->setAppStyle(_options.style, _options.emphasized);
  label->setColor(_options.color);
  return label;
}

QDateTime LastUpdateTimeText::now() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(_clock->now() - _steadyAnchor);
  return _wallAnchor.addMSecs(elapsed.count());
}

QString subscriptionExpiryText(const models::SubscriptionInfo& info) {
  if (info.expire == 0) return l10n::currentAppLocalizations().infiniteTime();
  return l10n::formatDateOnly(QDateTime::fromMSecsSinceEpoch(info.expire * 1000));
}

QString subscriptionUsageText(const models::SubscriptionInfo& info) {
  return trafficText(info.upload + info.download) + QStringLiteral(" / ") + trafficText(info.total);
}

SubscriptionInfoView::SubscriptionInfoView(models::SubscriptionInfo info, QWidget* parent)
    : QWidget(parent), _info(info) {
  if (const std::optional<double> progress = progressOf(_info)) {
    _usage = new brisel::StyledText(subscriptionUsageText(_info), this);
    _usage->setMaxLines(1);
    _usage->setAppStyle(brisel::AppTextStyle::subheadline, true);
    _expiry = new brisel::StyledText(subscriptionExpiryText(_info), this);
    _expiry->setMaxLines(1);
    _expiry->setAppStyle(brisel::AppTextStyle::footnote);
    _bar = new brisel::LinearProgressIndicator(*progress, std::nullopt, this);
  }
  _watcher = new brisel::ScopeWatcher(this, [this] { refresh(); });
  _watcher->refreshNow();
}

SubscriptionInfoView::~SubscriptionInfoView() = default;

std::optional<double> SubscriptionInfoView::progressOf(const models::SubscriptionInfo& info) {
  if (info.total == 0) return std::nullopt;
  const double used = static_cast<double>(info.upload + info.download);
  return std::clamp(used / static_cast<double>(info.total), 0.0, 1.0);
}

void SubscriptionInfoView::refresh() {
  if (!_usage) return;
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  _usage->setColor(scheme.onSurfaceVariant);
  _expiry->setColor(scheme.onSurface.withOpacity(kSubscriptionViews.fadedOpacity));
  _bar->setTrackColor(scheme.primary.withOpacity(kSubscriptionViews.trackOpacity));
  updateGeometry();
  relayout();
}

QSize SubscriptionInfoView::sizeHint() const {
  if (!_usage) return {0, 0};
  const QSize line = _usage->sizeHint();
  const QSize expiry = _expiry->sizeHint();
  const int width = line.width() + static_cast<int>(kSubscriptionViews.usageGap) + expiry.width();
  return {width, std::max(line.height(), expiry.height()) + static_cast<int>(kSubscriptionViews.barGap) +
                     _bar->sizeHint().height()};
}

QSize SubscriptionInfoView::minimumSizeHint() const {
  const QSize hint = sizeHint();
  return {0, hint.height()};
}

void SubscriptionInfoView::resizeEvent(QResizeEvent*) { relayout(); }

void SubscriptionInfoView::relayout() {
  if (!_usage) return;
  const double available = width();
  const double usageWidth =
      QFontMetricsF(_usage->shownStyle().toFont()).horizontalAdvance(_usage->text());
  const double expiryWidth =
      QFontMetricsF(_expiry->shownStyle().toFont()).horizontalAdvance(_expiry->text());
  // The date goes before the usage is squeezed.
  const bool showExpiry = usageWidth + kSubscriptionViews.usageGap + expiryWidth <= available;
  const int lineHeight = std::max(_usage->sizeHint().height(), _expiry->sizeHint().height());
  const int expiryPart = showExpiry ? static_cast<int>(std::ceil(expiryWidth)) : 0;
  const int gap = showExpiry ? static_cast<int>(kSubscriptionViews.usageGap) : 0;
  _usage->setGeometry(0, 0, std::max(0, width() - expiryPart - gap), lineHeight);
  _expiry->setGeometry(width() - expiryPart, 0, expiryPart, lineHeight);
  _expiry->setVisible(showExpiry);
  const int barTop = lineHeight + static_cast<int>(kSubscriptionViews.barGap);
  _bar->setGeometry(0, barTop, width(), _bar->sizeHint().height());
}

SubscriptionInfoDetailView::SubscriptionInfoDetailView(models::SubscriptionInfo info, QWidget* parent)
    : QWidget(parent) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  // With a label, the label is the title and the value comes below it; without one, the value
  // is the title.
  const auto row = [this](const std::optional<QString>& label, const QString& value) -> QWidget* {
    _values << value;
    if (!label) return new brisel::DecorationListItem(value);
    auto* item = new brisel::DecorationListItem(*label);
    item->setSubtitle(new brisel::TooltipLabel(value, brisel::AppTextStyle::subheadline, kSubscriptionViews.valueLines));
    return item;
  };
  // Every figure can be selected and copied, across rows.
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  std::vector<QWidget*> traffic{row(texts.usedTraffic(), trafficText(info.upload + info.download)),
                                row(texts.totalTraffic(), trafficText(info.total))};
  layout->addWidget(buildListSection(std::move(traffic), {.title = texts.trafficUsage()}));
  layout->addWidget(buildListSection({row(std::nullopt, subscriptionExpiryText(info))}, {.title = texts.expireTime()}));
  _selection = new brisel::SelectionArea(column);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_selection);
}

SubscriptionInfoDetailView::~SubscriptionInfoDetailView() = default;

QStringList SubscriptionInfoDetailView::values() const { return _values; }

ExpireChip::ExpireChip(QDateTime expireTime, QWidget* parent) : QWidget(parent), _expireTime(std::move(expireTime)) {
  brisel::Tooltip::attach(this, l10n::currentAppLocalizations().expireTime());
  _watcher = new brisel::ScopeWatcher(this, [this] {
    updateGeometry();
    update();
  });
  _watcher->refreshNow();
}

ExpireChip::~ExpireChip() = default;

bool ExpireChip::expired() const { return _expireTime < QDateTime::currentDateTime(); }

QFont ExpireChip::chipFont() const {
  brisel::TextStyle style =
      brisel::resolveAppTextStyle(brisel::AppTextStyle::caption1, brisel::Theme::of(*_watcher), true);
  if (const brisel::Measure* measure = measureIn(*_watcher)) style.fontSize = measure->scaled(style.fontSize);
  return style.toFont();
}

QSizeF ExpireChip::sizeFor(const QDateTime& time, const QFont& font) {
  const QFontMetricsF metrics(font);
  return {std::ceil(metrics.horizontalAdvance(l10n::formatDateOnly(time))) + 2 * kSubscriptionViews.chipPaddingX,
          std::ceil(metrics.height()) + 2 * kSubscriptionViews.chipPaddingY};
}

void ExpireChip::paint(QPainter& painter, const QRectF& rect, const QDateTime& time, const QDateTime& now,
                       brisel::Color primary, brisel::Color error, const QFont& font,
                       std::optional<brisel::Color> primaryText) {
  const bool passed = time < now;
  const brisel::Color tone = passed ? error : primary;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tone.withOpacity(kSubscriptionViews.chipOpacity).toQColor());
  painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
  painter.setFont(font);
  painter.setPen((passed ? error : primaryText.value_or(primary)).toQColor());
  painter.drawText(rect, Qt::AlignCenter, l10n::formatDateOnly(time));
  painter.restore();
}

QSize ExpireChip::sizeHint() const { return sizeFor(_expireTime, chipFont()).toSize(); }

void ExpireChip::paintEvent(QPaintEvent*) {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  QPainter painter(this);
  const QSizeF size = sizeFor(_expireTime, chipFont());
  const QRectF rect(0, (height() - size.height()) / 2, size.width(), size.height());
  paint(painter, rect, _expireTime, QDateTime::currentDateTime(), scheme.primary, scheme.error, chipFont(),
        scheme.primaryText());
}

}  // namespace korvel::screens
