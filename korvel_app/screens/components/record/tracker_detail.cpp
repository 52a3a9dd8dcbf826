#include "korvel_app/screens/components/record/tracker_detail.h"

#include <QResizeEvent>
#include <QStringList>

#include <algorithm>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/overlays/sheets.h"
#include "korvel_app/common/traffic_show.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_columns.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

using models::TrackerInfo;

struct TrackerChainStyle {
  int gap = 4;
  int lineGap = 4;
};
constexpr TrackerChainStyle kTrackerChain;

QString detailQs(const std::string& text) { return QString::fromStdString(text); }

QString detailTrafficText(std::int64_t bytes) { return common::trafficShowText(common::toTrafficShow(double(bytes))); }

std::vector<std::string> chainOutermostFirst(const TrackerInfo& info) {
  std::vector<std::string> chain = info.chains.toVector();
  std::reverse(chain.begin(), chain.end());
  return chain;
}

}  // namespace

std::vector<TrackerOverviewSection> trackerOverviewSections(const TrackerInfo& info) {
  const auto& texts = l10n::currentAppLocalizations();
  const models::Metadata& m = info.metadata;
  QStringList geoIp;
  for (const std::string& entry : m.destinationGeoIP) geoIp << detailQs(entry);
  return {
      {texts.basicInfo(),
       {{texts.creationTime(), recordTimeText(info.start)},
        {texts.networkType(), detailQs(m.network)},
        {texts.process(), detailQs(trackerProcessText(info))},
        {texts.rule(), detailQs(trackerRuleLabel(info))},
        {texts.upload(), detailTrafficText(info.upload)},
        {texts.download(), detailTrafficText(info.download)}}},
      {texts.address(),
       {{texts.host(), detailQs(m.host)},
        {texts.source(), detailQs(trackerAddressText(m.sourceIP, m.sourcePort))},
        {texts.destination(), detailQs(trackerAddressText(m.destinationIP, m.destinationPort))},
        {texts.destinationGeoIP(), geoIp.join(' ')},
        {texts.destinationIPASN(), detailQs(m.destinationIPASN)},
        {texts.remoteDestination(), detailQs(m.remoteDestination)}}},
      {texts.proxies(),
       {{texts.specialProxy(), detailQs(m.specialProxy)},
        {texts.specialRules(), detailQs(m.specialRules)},
        {texts.dnsMode(), m.dnsMode ? detailQs(std::string(records::enumName(*m.dnsMode))) : QString()}}},
  };
}

bool trackerOffersExchanges(const TrackerInfo& info, const models::Mitm& inspection) {
  return info.metadata.mitm && inspection.enable && inspection.capture;
}

EndWrappedChips::EndWrappedChips(QWidget* parent) : QWidget(parent) {}

void EndWrappedChips::addChip(QWidget* chip, QWidget* before) {
  if (before) before->setParent(this);
  chip->setParent(this);
  _hops.emplace_back(before, chip);
  updateGeometry();
}

void EndWrappedChips::setMaxWidth(int width) {
  width = std::max(width, 0);
  if (width == _maxWidth) return;
  _maxWidth = width;
  updateGeometry();
}

QSize EndWrappedChips::arrange(int width, bool place) const {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  struct Line {
    std::vector<std::pair<QWidget*, QWidget*>> hops;
    int width = 0;
    int height = 0;
  };
  std::vector<Line> lines(1);
  const auto hopWidth = [](const std::pair<QWidget*, QWidget*>& hop, bool first) {
    const int chip = hop.second->sizeHint().width();
    return first || !hop.first ? chip : hop.first->sizeHint().width() + kTrackerChain.gap + chip;
  };
  for (const auto& hop : _hops) {
    Line* line = &lines.back();
    const int gap = line->hops.empty() ? 0 : kTrackerChain.gap;
    const int w = hopWidth(hop, false);
    if (!line->hops.empty() && line->width + gap + w > width) {
      lines.emplace_back();
      line = &lines.back();
    }
    line->width += (line->hops.empty() ? 0 : kTrackerChain.gap) + w;
    line->height = std::max({line->height, hop.second->sizeHint().height(), hop.first ? hop.first->sizeHint().height() : 0});
    line->hops.push_back(hop);
  }
  int used = 0;
  int y = 0;
  for (const Line& line : lines) {
    if (line.hops.empty()) continue;
    used = std::max(used, std::min(line.width, width));
    // Lines align to the end of the row.
    int x = std::max(0, width - line.width);
    for (const auto& [arrow, chip] : line.hops) {
      const auto put = [&](QWidget* w) {
        const QSize size = w->sizeHint().boundedTo(QSize(width, QWIDGETSIZE_MAX));
        const int top = y + (line.height - size.height()) / 2;
        if (place) w->setGeometry(rtl ? width - x - size.width() : x, top, size.width(), size.height());
        x += size.width() + kTrackerChain.gap;
      };
      if (arrow) put(arrow);
      put(chip);
    }
    y += line.height + kTrackerChain.lineGap;
  }
  return {used, std::max(0, y - kTrackerChain.lineGap)};
}

QSize EndWrappedChips::sizeHint() const {
  int single = 0;
  for (const auto& [arrow, chip] : _hops)
    single += (arrow ? arrow->sizeHint().width() + kTrackerChain.gap : 0) + chip->sizeHint().width() +
              (single > 0 ? kTrackerChain.gap : 0);
  const int width = std::min(single, _maxWidth);
  return {width, arrange(std::max(width, 1), false).height()};
}

void EndWrappedChips::resizeEvent(QResizeEvent*) { arrange(width(), true); }

TrackerChainView::TrackerChainView(const TrackerInfo& info, QWidget* parent) : EndWrappedChips(parent) {
  bool first = true;
  for (const std::string& proxy : chainOutermostFirst(info)) {
    addChip(new brisel::MetaChip(detailQs(proxy)), first ? nullptr : new RecordArrow);
    first = false;
  }
}

TrackerInfoDetailView::TrackerInfoDetailView(container::ProviderContainer& container, TrackerInfo info, QWidget* parent)
    : QWidget(parent), _info(std::move(info)) {
  std::vector<DetailSectionList::SectionOf> sections;
  const std::vector<TrackerOverviewSection> overview = trackerOverviewSections(_info);
  for (std::size_t index = 0; index < overview.size(); ++index) {
    const bool withChain = index + 1 == overview.size();
    sections.push_back([section = overview[index], withChain, info = _info] {
      std::vector<QWidget*> rows;
      for (DetailRow* row : detailRowsOf(section.rows)) rows.push_back(row);
      if (withChain) {
        auto* chain = new TrackerChainView(info);
        QStringList copied;
        for (const std::string& proxy : chainOutermostFirst(info)) copied << detailQs(proxy);
        rows.push_back(new DetailRow(l10n::currentAppLocalizations().proxyChains(), chain,
                                     [chain](int maxWidth) { chain->setMaxWidth(maxWidth); },
                                     copied.isEmpty() ? std::nullopt : std::optional(copied.join(QStringLiteral(" → ")))));
      }
      return buildListSection(std::move(rows), {.title = section.title});
    });
  }
  _overview = new DetailSectionList(std::move(sections), this);
  _watcher = new container::WidgetWatcher(this, container, [this] {
    _offersExchanges = trackerOffersExchanges(
        _info, _watcher->watch(providers::patchClashConfigProvider.select(
                   [](const models::PatchClashConfig& patch) { return patch.mitm; })));
  });
  _watcher->refreshNow();
}

void TrackerInfoDetailView::resizeEvent(QResizeEvent*) { _overview->setGeometry(rect()); }

void openTrackerInfoDetail(QWidget* from, container::ProviderContainer& container, const QString& title,
                           const TrackerInfo& info) {
  if (!from) return;
  auto* sheet = new brisel::NestedPagedSheet(new BaseScaffold(title, new TrackerInfoDetailView(container, info)));
  brisel::SheetProps props;
  props.backgroundColor = brisel::Color(0);
  props.detents = {0.5625, 0.9};
  brisel::showSheet(from, sheet, {}, props);
}

}  // namespace korvel::screens
