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
#include "korvel_app/screens/components/record/detail_tabs.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_columns.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

using models::TrackerInfo;

QString detailQs(const std::string& text) { return QString::fromStdString(text); }

QString detailTrafficText(std::int64_t bytes) { return common::trafficShowText(common::toTrafficShow(double(bytes))); }

TrackerExchangesViewBuilder& trackerExchangesBuilderSlot() {
  static TrackerExchangesViewBuilder builder;
  return builder;
}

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

namespace {

std::vector<std::vector<QWidget*>> chainRuns(const TrackerInfo& info) {
  std::vector<std::vector<QWidget*>> runs;
  for (const std::string& proxy : chainOutermostFirst(info)) {
    auto* chip = new brisel::MetaChip(detailQs(proxy));
    runs.push_back(runs.empty() ? std::vector<QWidget*>{chip} : std::vector<QWidget*>{new RecordArrow(), chip});
  }
  return runs;
}

}  // namespace

WrappedRuns::WrappedRuns(std::vector<std::vector<QWidget*>> runs, Gaps gaps, QWidget* parent)
    : QWidget(parent), _runs(std::move(runs)), _gaps(gaps) {
  for (const auto& run : _runs)
    for (QWidget* widget : run) widget->setParent(this);
}

void WrappedRuns::setMaxWidth(int width) {
  width = std::max(width, 0);
  if (width == _maxWidth) return;
  _maxWidth = width;
  updateGeometry();
}

QSize WrappedRuns::arrange(int width, bool place) const {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  struct Line {
    std::vector<const std::vector<QWidget*>*> runs;
    int width = 0;
    int height = 0;
  };
  const auto runWidth = [this](const std::vector<QWidget*>& run) {
    int w = 0;
    for (QWidget* widget : run) w += (w > 0 ? _gaps.gap : 0) + widget->sizeHint().width();
    return w;
  };
  std::vector<Line> lines(1);
  for (const auto& run : _runs) {
    Line* line = &lines.back();
    const int gap = line->runs.empty() ? 0 : _gaps.gap;
    const int w = runWidth(run);
    if (!line->runs.empty() && line->width + gap + w > width) {
      lines.emplace_back();
      line = &lines.back();
    }
    line->width += (line->runs.empty() ? 0 : _gaps.gap) + w;
    for (QWidget* widget : run) line->height = std::max(line->height, widget->sizeHint().height());
    line->runs.push_back(&run);
  }
  int used = 0;
  int y = 0;
  for (const Line& line : lines) {
    if (line.runs.empty()) continue;
    used = std::max(used, std::min(line.width, width));
    // Lines align to the end of the row.
    int x = std::max(0, width - line.width);
    for (const auto* run : line.runs) {
      for (QWidget* widget : *run) {
        const QSize size = widget->sizeHint().boundedTo(QSize(width, QWIDGETSIZE_MAX));
        const int top = y + (line.height - size.height()) / 2;
        if (place) widget->setGeometry(rtl ? width - x - size.width() : x, top, size.width(), size.height());
        x += size.width() + _gaps.gap;
      }
    }
    y += line.height + _gaps.lineGap;
  }
  return {used, std::max(0, y - _gaps.lineGap)};
}

QSize WrappedRuns::sizeHint() const {
  int single = 0;
  for (const auto& run : _runs)
    for (QWidget* widget : run) single += (single > 0 ? _gaps.gap : 0) + widget->sizeHint().width();
  const int width = std::min(single, _maxWidth);
  return {width, arrange(std::max(width, 1), false).height()};
}

void WrappedRuns::resizeEvent(QResizeEvent*) { arrange(width(), true); }

TrackerChainView::TrackerChainView(const TrackerInfo& info, QWidget* parent)
    : WrappedRuns(chainRuns(info), {}, parent) {}

void setTrackerExchangesViewBuilder(TrackerExchangesViewBuilder builder) {
  trackerExchangesBuilderSlot() = std::move(builder);
}

TrackerInfoDetailView::TrackerInfoDetailView(container::ProviderContainer& container, TrackerInfo info, QWidget* parent)
    : QWidget(parent), _container(container), _info(std::move(info)), _tabs(new DetailTabs({}, this)) {
  _watcher = new container::WidgetWatcher(this, container, [this] {
    _offersExchanges = trackerOffersExchanges(
        _info, _watcher->watch(providers::patchClashConfigProvider.select(
                   [](const models::PatchClashConfig& patch) { return patch.mitm; })));
    refreshTabs();
  });
  _watcher->refreshNow();
}

void TrackerInfoDetailView::refreshTabs() {
  const auto& texts = l10n::currentAppLocalizations();
  std::vector<DetailTabs::Tab> tabs;
  tabs.push_back({texts.overview(), [info = _info] {
                    std::vector<DetailSectionList::SectionOf> sections;
                    const std::vector<TrackerOverviewSection> overview = trackerOverviewSections(info);
                    for (std::size_t index = 0; index < overview.size(); ++index) {
                      const bool withChain = index + 1 == overview.size();
                      sections.push_back([section = overview[index], withChain, info] {
                        std::vector<QWidget*> rows;
                        for (DetailRow* row : detailRowsOf(section.rows)) rows.push_back(row);
                        if (withChain) {
                          auto* chain = new TrackerChainView(info);
                          QStringList copied;
                          for (const std::string& proxy : chainOutermostFirst(info)) copied << detailQs(proxy);
                          rows.push_back(new DetailRow(
                              l10n::currentAppLocalizations().proxyChains(), chain,
                              [chain](int maxWidth) { chain->setMaxWidth(maxWidth); },
                              copied.isEmpty() ? std::nullopt : std::optional(copied.join(QStringLiteral(" → ")))));
                        }
                        return buildListSection(std::move(rows), {.title = section.title});
                      });
                    }
                    return static_cast<QWidget*>(new DetailSectionList(std::move(sections)));
                  }});
  if (_offersExchanges && trackerExchangesBuilderSlot())
    tabs.push_back({texts.httpRequests(), [&container = _container, info = _info] {
                      return trackerExchangesBuilderSlot()(container, info);
                    }});
  _tabs->setTabs(std::move(tabs));
}

bool TrackerInfoDetailView::hasHeightForWidth() const { return _tabs->hasHeightForWidth(); }
int TrackerInfoDetailView::heightForWidth(int width) const { return _tabs->heightForWidth(width); }

void TrackerInfoDetailView::resizeEvent(QResizeEvent*) { _tabs->setGeometry(rect()); }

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
