#include "korvel_app/screens/components/record/tracker_rows.h"

#include <QDateTime>
#include <QResizeEvent>

#include <algorithm>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/traffic_show.h"
#include "korvel_app/l10n/relative_time.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_columns.h"
#include "korvel_app/screens/components/small_views.h"

namespace korvel::screens {

namespace {

using models::TrackerInfo;

constexpr int kTrackerLineGap = 4;
constexpr int kTrackerTitleGap = 8;

QString qstr(const std::string& text) { return QString::fromStdString(text); }

brisel::TextStyle titleStyle(brisel::ScopeWatcher& watcher) { return RecordTextStyles::of(watcher).title; }
brisel::TextStyle footnoteStyle(brisel::ScopeWatcher& watcher) { return RecordTextStyles::of(watcher).footnote; }
brisel::TextStyle networkStyle(brisel::ScopeWatcher& watcher) {
  const brisel::ThemeData& theme = brisel::Theme::of(watcher);
  brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::caption1, theme, true);
  style.color = theme.colorScheme().onSurfaceVariant;
  return style;
}

// The title line: the destination in the title style, the address after it muted.
class TrackerTitleLine final : public QWidget {
 public:
  TrackerTitleLine(const QString& title, const QString& address)
      : _title(new detail::RecordStyledText(title, titleStyle)) {
    _title->setParent(this);
    if (!address.isEmpty()) {
      _address = new detail::RecordStyledText(address, footnoteStyle);
      _address->setParent(this);
    }
  }
  QSize sizeHint() const override {
    QSize size = _title->sizeHint();
    if (_address) size = {size.width() + kTrackerTitleGap + _address->sizeHint().width(), std::max(size.height(), _address->sizeHint().height())};
    return size;
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int titleWidth = std::min(_title->sizeHint().width(), width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _title->setGeometry(rtl ? width() - titleWidth : 0, 0, titleWidth, height());
    if (!_address) return;
    const int left = titleWidth + kTrackerTitleGap;
    const int w = std::max(0, std::min(_address->sizeHint().width(), width() - left));
    _address->setGeometry(rtl ? width() - left - w : left, 0, w, height());
  }

 private:
  QWidget* _title;
  QWidget* _address = nullptr;
};

}  // namespace

QString trackerSpeedsText(std::int64_t upload, std::int64_t download) {
  const auto speed = [](std::int64_t bytes) { return common::trafficShowText(common::toTrafficShow(double(bytes))) + "/s"; };
  return QStringLiteral("↑ ") + speed(upload) + QStringLiteral("   ↓ ") + speed(download);
}

TrackerInfoBody::TrackerInfoBody(const TrackerInfo& info, QWidget* parent) : QWidget(parent) {
  const models::Metadata& m = info.metadata;
  const QString destination = qstr(trackerDestinationHost(info)) + (m.destinationPort.empty() ? QString() : ":" + qstr(m.destinationPort));
  // An empty title line when there is neither host nor address.
  const QString shownDestination = trackerDestinationHost(info).empty() ? QString() : destination;
  _lines.push_back(new TrackerTitleLine(shownDestination, !m.host.empty() ? qstr(m.destinationIP) : QString()));

  std::vector<QWidget*> path;
  const QString rule = qstr(trackerRuleLabel(info));
  if (!rule.isEmpty()) path.push_back(new detail::RecordStyledText(rule, footnoteStyle));
  const std::vector<std::string> chain = info.chains.toVector();
  for (auto hop = chain.rbegin(); hop != chain.rend(); ++hop) {
    if (!path.empty()) path.push_back(new RecordArrow);
    auto* chip = new RecordLabel(qstr(*hop), models::RecordTone::neutral);
    chip->setOnTap([chip, name = *hop] {
      RecordFilterScope::addFilter(chip, models::RecordFilter{models::RecordFacetKind::proxy, name});
    });
    path.push_back(chip);
  }
  _lines.push_back(new RecordHeader(std::move(path)));

  QStringList footnote;
  if (const std::string process = trackerProcessText(info); !process.empty()) footnote << qstr(process);
  if (const std::string source = trackerAddressText(m.sourceIP, m.sourcePort); !source.empty()) footnote << qstr(source);
  if (!footnote.isEmpty()) _lines.push_back(new detail::RecordStyledText(footnote.join(QStringLiteral("  ·  ")), footnoteStyle));
  for (QWidget* line : _lines) line->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int TrackerInfoBody::heightForWidth(int width) const {
  int height = 0;
  for (QWidget* line : _lines) {
    const int h = line->hasHeightForWidth() ? line->heightForWidth(width) : line->sizeHint().height();
    if (h <= 0) continue;
    height += (height > 0 ? kTrackerLineGap : 0) + h;
  }
  return height;
}

QSize TrackerInfoBody::sizeHint() const {
  int width = 0;
  for (QWidget* line : _lines) width = std::max(width, line->sizeHint().width());
  return {width, heightForWidth(std::max(width, 1))};
}

void TrackerInfoBody::resizeEvent(QResizeEvent*) {
  int y = 0;
  for (QWidget* line : _lines) {
    const int h = line->hasHeightForWidth() ? line->heightForWidth(width()) : line->sizeHint().height();
    if (h <= 0) {
      line->setGeometry(0, y, width(), 0);
      continue;
    }
    if (y > 0) y += kTrackerLineGap;
    line->setGeometry(0, y, width(), h);
    y += h;
  }
}

TrackerInfoItem::TrackerInfoItem(const TrackerInfo& info, bool live, std::function<void(const TrackerInfo&)> close,
                                 std::function<void(const TrackerInfo&)> onTap, std::function<TrackerInfo()> latest,
                                 QWidget* parent)
    : QWidget(parent), _region(new brisel::ContextMenuRegion(this)) {
  const QDateTime start = QDateTime::fromMSecsSinceEpoch(info.start.millisecondsSinceEpoch());
  std::vector<QWidget*> chips;
  chips.push_back(new RecordTimestamp(live ? l10n::relativeTimeText(start, true)
                                           : recordTimeText(info.start)));
  chips.push_back(new detail::RecordStyledText(qstr(info.metadata.network).toUpper(), networkStyle));
  if (info.metadata.mitm) chips.push_back(new RecordLabel(QStringLiteral("MITM"), models::RecordTone::neutral));
  std::optional<QString> speeds;
  if (live) speeds = trackerSpeedsText(info.uploadSpeed.value_or(0), info.downloadSpeed.value_or(0));
  auto* header = new RecordHeader(std::move(chips), speeds);
  _item = new RecordListItem(header, new TrackerInfoBody(info), [onTap = std::move(onTap), info, latest = std::move(latest)] {
    if (onTap) onTap(latest ? latest() : info);
  });
  _region->setChild(_item);
  _region->setEntries(trackerInfoMenuItems(info, std::move(close)));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QSize TrackerInfoItem::sizeHint() const { return _item->sizeHint(); }
int TrackerInfoItem::heightForWidth(int width) const { return _item->heightForWidth(width); }
void TrackerInfoItem::resizeEvent(QResizeEvent*) { _region->setGeometry(rect()); }

}  // namespace korvel::screens
