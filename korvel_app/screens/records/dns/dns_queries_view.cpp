#include "korvel_app/screens/records/dns/dns_queries_view.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme_data.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/common/print.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/polling/route_motion_hold_mixin.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/small_views.h"
#include "korvel_app/screens/records/dns/dns_query_views.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens {

namespace {

struct DnsPageStyle {
  double timeWidth = 80;
  double chipColumnWidth = 72;
  double elapsedWidth = 76;
  double upstreamFromWidth = 1000;
  double cardExtent = 100;
  double cardGap = 8;
  QMarginsF cardPadding{16, 4, 16, 16};
  std::chrono::milliseconds refreshWindow{300};
};
const DnsPageStyle kDnsPage;

QString dnsPageQs(const std::string& text) { return QString::fromStdString(text); }
std::string dnsLower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

std::string dnsInitiatorText(const models::DnsQuery& query) {
  return query.initiator ? models::dnsQueryInitiatorLabel(*query.initiator) : std::string();
}

// A column's keyword chip: the facet's value in the neutral tone, empty without one.
QWidget* dnsKeywordCell(models::RecordFacetKind kind, const std::string& value) {
  if (value.empty()) return new QWidget;
  return new detail::DnsKeyword({kind, value}, models::RecordTone::neutral);
}

}  // namespace

std::vector<RecordFacet<DnsRecord>> dnsRecordFacets() {
  std::vector<RecordFacet<DnsRecord>> facets;
  for (const RecordFacet<models::DnsQuery>& facet : models::dnsQueryFacets())
    facets.push_back({.kind = facet.kind,
                      .valuesOf = [of = facet.valuesOf](const DnsRecord& record) { return of(*record); },
                      .suggested = facet.suggested,
                      .presets = facet.presets,
                      .valueLabel = facet.valueLabel});
  return facets;
}

std::vector<RecordColumn<DnsRecord>> dnsQueryColumns(const brisel::Measure& measure, const brisel::ThemeData& theme,
                                                     double width) {
  const auto& texts = l10n::currentAppLocalizations();
  const brisel::TextStyle rowStyle = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme);
  // A column of fixed width holds its heading whole: a longer language's word is not cut.
  const brisel::TextStyle headerStyle = brisel::resolveAppTextStyle(brisel::AppTextStyle::caption1, theme, true);
  const auto headed = [&](const QString& label, double least) {
    return std::max(least, std::ceil(measure.sizeOf(label, headerStyle).width()) + 16);
  };
  const auto lowerKey = [](std::string (*of)(const models::DnsQuery&)) {
    return [of](const DnsRecord& r) { return RecordSortKey(dnsLower(of(*r))); };
  };
  std::vector<RecordColumn<DnsRecord>> columns;
  // 80, or what a time of day needs in the row's face where its figures run wider.
  columns.push_back(
      {.column = {.id = "time",
                  .label = texts.time(),
                  .width = headed(texts.time(), std::max(kDnsPage.timeWidth,
                                                         std::ceil(measure.sizeOf(QStringLiteral("00:00:00"), rowStyle).width()) + 16)),
                  .flex = 0},
       .cellOf = [](const DnsRecord& r) -> QWidget* { return new RecordCellText(recordTimeText(r->time).mid(11), true); },
       .sortKeyOf = [](const DnsRecord& r) { return RecordSortKey(r->time.microsecondsSinceEpoch()); },
       .descendingFirst = true});
  columns.push_back({.column = {.id = "domain", .label = texts.domain(), .flex = 1.3},
                     .cellOf = [](const DnsRecord& r) -> QWidget* { return new RecordCellText(dnsPageQs(r->domain), false); },
                     .sortKeyOf = lowerKey([](const models::DnsQuery& q) { return q.domain; })});
  columns.push_back({.column = {.id = "type", .label = texts.ipType(), .width = headed(texts.ipType(), kDnsPage.chipColumnWidth), .flex = 0},
                     .cellOf = [](const DnsRecord& r) { return dnsKeywordCell(models::RecordFacetKind::type, r->type); },
                     .sortKeyOf = [](const DnsRecord& r) { return RecordSortKey(r->type); }});
  // 72, or what the widest initiator chip needs.
  double initiatorWidth = headed(texts.initiatorShort(), kDnsPage.chipColumnWidth);
  for (const models::DnsQueryInitiator initiator : records::enumValues<models::DnsQueryInitiator>()) {
    const RecordLabel chip(dnsPageQs(models::dnsQueryInitiatorLabel(initiator)), models::RecordTone::neutral);
    initiatorWidth = std::max(initiatorWidth, double(chip.sizeHint().width()) + 16);
  }
  columns.push_back(
      {.column = {.id = "initiator", .label = texts.initiatorShort(), .width = initiatorWidth, .flex = 0},
       .cellOf = [](const DnsRecord& r) { return dnsKeywordCell(models::RecordFacetKind::initiator, dnsInitiatorText(*r)); },
       .sortKeyOf = [](const DnsRecord& r) { return RecordSortKey(dnsInitiatorText(*r)); }});
  columns.push_back({.column = {.id = "result", .label = texts.result(), .flex = 1},
                     .cellOf = [](const DnsRecord& r) -> QWidget* { return new detail::DnsResult(*r); },
                     .sortKeyOf = lowerKey([](const models::DnsQuery& q) { return q.resultText(); })});
  if (width >= kDnsPage.upstreamFromWidth)
    columns.push_back(
        {.column = {.id = "upstream", .label = texts.source(), .flex = 0.8},
         .cellOf = [](const DnsRecord& r) -> QWidget* { return new RecordCellText(dnsPageQs(r->upstream), true); },
         .sortKeyOf = lowerKey([](const models::DnsQuery& q) { return q.upstream; })});
  columns.push_back(
      {.column = {.id = "elapsed", .label = texts.elapsed(), .width = headed(texts.elapsed(), kDnsPage.elapsedWidth), .flex = 0, .alignEnd = true},
       .cellOf = [](const DnsRecord& r) -> QWidget* { return new RecordCellText(dnsDelayText(r->delay), true); },
       .sortKeyOf = [](const DnsRecord& r) { return RecordSortKey(r->delay); },
       .descendingFirst = true});
  return columns;
}

std::optional<QString> dnsScrubLabel(const std::vector<DnsRecord>& records, double fraction) {
  const auto index = scrubIndexOf(records.size(), fraction);
  if (!index) return std::nullopt;
  return recordTimeText(records[*index]->time);
}

DnsQueriesView::DnsQueriesView(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _list(std::make_unique<DnsQueryListController>()),
      _filter(std::make_shared<RecordFilterController<DnsRecord>>(dnsRecordFacets())) {
  const auto& texts = l10n::currentAppLocalizations();
  static const brisel::Measure measure(1);
  static const brisel::ThemeDataPtr theme = brisel::ThemeData::fallback();
  _frame = new RecordTableFrame<DnsRecord>(
      container, QStringLiteral("dns"), true,
      [](double width) { return dnsQueryColumns(measure, *theme, width); },
      [this](QWidget* current, const RecordTablePtr<DnsRecord>& table,
             const std::shared_ptr<const std::vector<DnsRecord>>& records) { return bodyOf(current, table, records); });
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_frame);
  new RecordFilterScope(body, [filter = std::weak_ptr(_filter)](const models::RecordFilter& f) {
    if (auto alive = filter.lock()) alive->add(f);
  });
  auto* empty = new brisel::NullStatus(
      {.title = texts.noDnsQueriesYet(), .illustration = brisel::NullStatusIllustration::dns});
  _switcher = new brisel::NullStatusSwitcher({.empty = true, .emptyView = empty, .content = body});

  auto search = std::make_shared<const AppBarSearchState>(
      AppBarSearchState{.onSearch = [this](const QString& text) { _list->setQuery(text.toStdString()); }});
  const brisel::IconButtonData clear{
      .glyph = glyphs::brush(),
      .onPressed = std::make_shared<const std::function<void()>>([this] { async::detach(clearDnsCache()); }),
      .tooltip = texts.clearDnsCache()};
  _scaffold = new Scaffold(_switcher,
                           ScaffoldOptions{.title = texts.dnsQueries(), .actions = {clear}, .searchState = search}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_scaffold);

  _hold = std::make_unique<RouteMotionHoldMixin>(this);
  _scopes = new brisel::ScopeWatcher(this, [this] {
    const bool mobile = isMobileOf(*_scopes);
    if (mobile == _mobile) return;
    _mobile = mobile;
    refreshMenu();
  });
  _mobile = isMobileOf(*_scopes);
  _listChanges = _list->addListener([this] { refreshVisible(); });
  _filterChanges = _filter->addListener([this] { refreshVisible(); });
  _optionChanges = _filter->facetOptions->addListener([this] { refreshMenu(); });
  applyBuffer();
  refreshVisible();
  refreshMenu();
  _buffer = container.listen(providers::dnsQueriesProvider, [this](const auto&...) { scheduleRefresh(); });
}

DnsQueriesView::~DnsQueriesView() {
  // The rows and the list call back into the controllers: they go before the controllers do.
  delete _scaffold;
}

void DnsQueriesView::scheduleRefresh() {
  common::throttler().call(
      "dnsQueries",
      [self = QPointer<DnsQueriesView>(this)] {
        if (!self) return;
        self->_hold->runOrHold([self] {
          if (self) self->applyBuffer();
        });
      },
      kDnsPage.refreshWindow);
}

void DnsQueriesView::applyBuffer() {
  _list->apply(List<DnsRecord>(*_records.update(_container.read(providers::dnsQueriesProvider))));
  _filter->updateOptions(_list->value().queries.items());
}

void DnsQueriesView::showLatest() {
  _list->followEnd(List<DnsRecord>(*_records.update(_container.read(providers::dnsQueriesProvider))));
  _filter->updateOptions(_list->value().queries.items());
}

void DnsQueriesView::refreshVisible() {
  const DnsQueriesState& state = _list->value();
  const common::SearchQuery query(state.query);
  std::vector<DnsRecord> found = common::searchItems(
      state.queries.items(), query, [](const DnsRecord& r) { return dnsQuerySearchTexts(*r); }, &_searchTexts);
  _visible = std::make_shared<const std::vector<DnsRecord>>(_filter->applyFilters(found));
  _switcher->setFiltered(query.isNotEmpty() || !_filter->value().filters.empty());
  _switcher->setEmpty(_visible->empty());
  _frame->setRecords(_visible);
  if (_feed) _feed->list().setScrollToEnd(state.autoScrollToEnd, [this] { _list->leaveEnd(); }, [this] { showLatest(); });
}

void DnsQueriesView::refreshMenu() {
  const bool desktop = !_mobile;
  ScaffoldOptions options = _scaffold->options();
  options.menuItems = recordFilterMenuItems(*_filter, desktop);
  if (_desktop != desktop) {
    _desktop = desktop;
    options.keywords = desktop ? _filter->allKeywords : _filter->activeKeywords;
  }
  _scaffold->setOptions(std::move(options));
}

QWidget* DnsQueriesView::bodyOf(QWidget* current, const RecordTablePtr<DnsRecord>& table,
                                const std::shared_ptr<const std::vector<DnsRecord>>& records) {
  auto* feed = dynamic_cast<DnsQueryFeed*>(current);
  // Rows and cards are spaced differently: the other form is a new list.
  if (feed && _builtTable && bool(*_builtTable) != bool(table)) feed = nullptr;
  if (!feed) {
    _builtTable.reset();
    feed = new DnsQueryFeed([](const DnsRecord& r) { return reinterpret_cast<std::uintptr_t>(r.get()); }, {});
    brisel::BriselListView& list = feed->list();
    list.setPadding(table ? QMarginsF(0, 4, 0, 16) : kDnsPage.cardPadding);
    list.setSpacing(table ? 0 : kDnsPage.cardGap);
    list.setFollowEnd([this] { return _list->value().autoScrollToEnd; });
    list.setScrollToEnd(_list->value().autoScrollToEnd, [this] { _list->leaveEnd(); }, [this] { showLatest(); });
    list.setScrubLabel([feed](double fraction) {
      const auto& items = feed->items();
      return items ? dnsScrubLabel(*items, 1 - fraction) : std::nullopt;
    });
    _feed = feed;
  }
  // A new table (other widths) builds the rows again; new records alone do not.
  if (!_builtTable || *_builtTable != table) {
    _builtTable = table;
    feed->setItemBuilder([table](const DnsRecord& r, bool odd, auto) -> QWidget* {
      return table ? static_cast<QWidget*>(new detail::DnsQueryTableRow(r, *table, odd)) : new DnsQueryItem(r);
    });
    if (table) {
      feed->list().setItemExtent(table->rowHeight);
    } else {
      feed->list().setItemExtent(std::nullopt);
      feed->list().setEstimatedItemExtent(kDnsPage.cardExtent);
    }
  }
  feed->setItems(records);
  return feed;
}

QCoro::Task<> DnsQueriesView::clearDnsCache() {
  QPointer<DnsQueriesView> self(this);
  const std::shared_ptr<core::CoreHandlerInterface> core = _container.read(providers::coreHandlerProvider);
  bool cleared = false;
  try {
    if (!core) throw std::runtime_error("no core handler");
    co_await core->clearDnsCache();
    cleared = true;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    common::commonPrint().log("clearDnsCache error: " + describeError(error), core::coreFailureLogLevel(error));
  }
  if (!self) co_return;
  const auto& texts = l10n::currentAppLocalizations();
  if (cleared)
    brisel::showBanner(texts.dnsCacheCleared(), brisel::BannerLevel::success);
  else
    brisel::showBanner(texts.clearDnsCacheFailed(), brisel::BannerLevel::error);
}

}  // namespace korvel::screens
