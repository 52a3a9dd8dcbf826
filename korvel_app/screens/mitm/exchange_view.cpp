#include "korvel_app/screens/mitm/exchange_view.h"

#include <QResizeEvent>

#include <algorithm>
#include <map>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/common/network_error.h"
#include "korvel_app/common/mitm_export.h"
#include "korvel_app/common/traffic_show.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/mitm.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/record/detail_tabs.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_detail.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/mitm/body_section.h"
#include "korvel_app/screens/mitm/exchange_menu.h"
#include "korvel_app/screens/mitm/exchanges_view.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens::mitm {

namespace {

using models::MitmExchange;

QString exchangeQs(const std::string& text) { return QString::fromStdString(text); }

QString exchangeTraffic(std::int64_t bytes) { return common::trafficShowText(common::toTrafficShow(double(bytes))); }

// The value of a matched rule: a chip with its phase, then its detail, wrapped to the end.
QWidget* matchedRuleValue(const models::MitmAction& action) {
  std::vector<std::vector<QWidget*>> runs;
  if (!action.phase.empty()) runs.push_back({new brisel::MetaChip(mitmActionPhaseLabel(action.phase))});
  if (!action.detail.empty()) runs.push_back({new screens::detail::RecordStyledText(exchangeQs(action.detail), detailValueStyleOf)});
  return new WrappedRuns(std::move(runs), {.gap = 6, .lineGap = 4});
}

ListSection* overviewSection(const MitmExchange& exchange) {
  std::vector<QWidget*> rows;
  for (DetailRow* row : detailRowsOf(mitmExchangeBasicInfo(exchange))) rows.push_back(row);
  return buildListSection(std::move(rows), {.title = l10n::currentAppLocalizations().basicInfo()});
}

ListSection* matchedRulesSection(const MitmExchange& exchange) {
  std::vector<QWidget*> rows;
  for (const models::MitmAction& action : exchange.actions) {
    auto* value = static_cast<WrappedRuns*>(matchedRuleValue(action));
    rows.push_back(new DetailRow(mitmActionKindLabel(action.kind), value,
                                 [value](int maxWidth) { value->setMaxWidth(maxWidth); }));
  }
  return buildListSection(std::move(rows), {.title = l10n::currentAppLocalizations().matchedRules()});
}

QWidget* exchangeOverview(const MitmExchange& exchange) {
  return new DetailSectionList({[exchange] { return overviewSection(exchange); },
                                [exchange] { return matchedRulesSection(exchange); }});
}

// Header names in ascending order, a row per value; names differing only in case stay apart.
ListSection* headersSection(const Map<std::string, List<std::string>>& headers, const QString& title) {
  std::map<std::string, const List<std::string>*> sorted;
  for (const auto& [name, values] : headers) sorted.emplace(name, &values);
  std::vector<QWidget*> rows;
  for (const auto& [name, values] : sorted)
    for (const std::string& value : *values) rows.push_back(new DetailRow(exchangeQs(name), exchangeQs(value), exchangeQs(value)));
  return buildListSection(std::move(rows), {.title = title});
}

ListSection* oneLineSection(const QString& line, const QString& title) {
  return buildListSection({new ListItem(line)}, {.title = title});
}

}  // namespace

std::vector<std::pair<QString, QString>> mitmExchangeBasicInfo(const MitmExchange& exchange) {
  const auto& texts = l10n::currentAppLocalizations();
  QString status;
  if (exchange.status != 0)
    status = QString::number(exchange.status);
  else if (exchange.pending)
    status = texts.inProgress();
  std::vector<std::pair<QString, QString>> rows{
      {texts.url(), exchangeQs(exchange.url)},
      {texts.originalUrl(), exchangeQs(exchange.originalUrl)},
      {texts.method(), exchangeQs(exchange.method)},
      {texts.protocol(), exchangeQs(exchange.proto)},
      {texts.status(), status},
      {texts.error(), exchangeQs(exchange.error)},
      {texts.creationTime(), recordTimeText(exchange.start)},
  };
  if (exchange.status != 0) rows.emplace_back(texts.timeToFirstByte(), mitmDurationText(exchange.ttfb));
  if (!exchange.pending) rows.emplace_back(texts.duration(), mitmDurationText(exchange.duration));
  if (exchange.requestSize > 0) rows.emplace_back(texts.requestBody(), exchangeTraffic(exchange.requestSize));
  rows.emplace_back(texts.responseBody(), exchangeTraffic(exchange.responseSize));
  return rows;
}

QString mitmActionKindLabel(const std::string& kind) {
  const auto& texts = l10n::currentAppLocalizations();
  if (kind == "url-rewrite") return texts.urlRewrite();
  if (kind == "header-rewrite") return texts.headerRewrite();
  if (kind == "body-rewrite") return texts.bodyRewrite();
  if (kind == "map-local") return texts.mapLocal();
  if (kind == "script") return texts.script();
  return exchangeQs(kind);
}

QString mitmActionPhaseLabel(const std::string& phase) {
  const auto& texts = l10n::currentAppLocalizations();
  if (phase == "request") return texts.request();
  if (phase == "response") return texts.response();
  return exchangeQs(phase);
}

namespace detail {

// ---- the request and response tabs ----

MitmSideView::MitmSideView(container::ProviderContainer& container, MitmExchange exchange, bool response,
                           QWidget* parent)
    : QWidget(parent),
      _container(container),
      _exchange(std::move(exchange)),
      _response(response),
      _content(new ChildHost()),
      _emptyHost(new ChildHost()) {
  _switcher = new brisel::NullStatusSwitcher(
      {.loadingView = new brisel::ActivityIndicator({}), .emptyView = _emptyHost, .content = _content}, this);
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher->refreshNow();
}

QWidget* MitmSideView::sections() const { return _content->child(); }

void MitmSideView::refresh() {
  const auto& texts = l10n::currentAppLocalizations();
  const auto& headers = _response ? _exchange.responseHeader : _exchange.requestHeader;
  const std::int64_t size = _response ? _exchange.responseSize : _exchange.requestSize;
  const QString bodyTitle = _response ? texts.responseBody() : texts.requestBody();
  const QString headersTitle = _response ? texts.responseHeaders() : texts.requestHeaders();
  const bool inProgress = size >= 1 && _exchange.pending;

  std::optional<common::MitmBodyContent> content;
  std::exception_ptr bodyError;
  bool loading = false;
  if (size > 0 && !_exchange.pending) {
    const auto body = _watcher->watch(providers::mitmBodyProvider(providers::MitmBodyKey{
        .id = _exchange.id, .contentType = common::headerValue(headers, "Content-Type"), .response = _response}));
    if (const auto* value = body.valueOrNull()) content = *value;
    if (!body.hasValue()) bodyError = body.error();
    loading = body.isLoading() && !body.hasValue() && !body.hasError();
  }
  const bool hasContent = content && (!content->bytes.empty() || content->truncated);

  std::vector<DetailSectionList::SectionOf> sections;
  if (!headers.empty()) sections.push_back([headers, headersTitle] { return headersSection(headers, headersTitle); });
  if (inProgress) sections.push_back([bodyTitle] { return oneLineSection(l10n::currentAppLocalizations().inProgress(), bodyTitle); });
  if (hasContent)
    sections.push_back([&container = _container, bodyTitle, content = *content]() -> ListSection* {
      return new MitmBodySection(container, bodyTitle, content);
    });
  if (bodyError) {
    const QString error = exchangeQs(common::localizedErrorText(bodyError, l10n::appTextLookup()));
    sections.push_back([error, bodyTitle] { return oneLineSection(error, bodyTitle); });
  }
  const bool empty = sections.empty();
  _content->setChild(empty ? nullptr : new DetailSectionList(std::move(sections)));
  _emptyText.clear();
  if (empty) {
    _emptyText = _exchange.pending ? texts.inProgress() : (_response ? texts.noResponseYet() : texts.noRequestYet());
    _emptyHost->setChild(
        new brisel::NullStatus({.title = _emptyText, .illustration = brisel::NullStatusIllustration::requests}));
  }
  _switcher->setEmpty(empty);
  _switcher->setLoading(loading);
}

void MitmSideView::resizeEvent(QResizeEvent*) { _switcher->setGeometry(rect()); }

// ---- the tabs ----

MitmExchangeDetail::MitmExchangeDetail(container::ProviderContainer& container, MitmExchange exchange, QWidget* parent)
    : QWidget(parent), _container(container), _exchange(std::move(exchange)), _tabs(new DetailTabs({}, this)) {
  refreshTabs();
}

void MitmExchangeDetail::setExchange(MitmExchange exchange) {
  if (exchange == _exchange) return;
  _exchange = std::move(exchange);
  refreshTabs();
  _tabs->rebuildContent();
}

void MitmExchangeDetail::refreshTabs() {
  const auto& texts = l10n::currentAppLocalizations();
  auto& container = _container;
  const MitmExchange& exchange = _exchange;
  _tabs->setTabs({
      {texts.overview(), [exchange] { return exchangeOverview(exchange); }},
      {texts.request(), [&container, exchange] { return static_cast<QWidget*>(new MitmSideView(container, exchange, false)); }},
      {texts.response(), [&container, exchange] { return static_cast<QWidget*>(new MitmSideView(container, exchange, true)); }},
  });
}

void MitmExchangeDetail::resizeEvent(QResizeEvent*) { _tabs->setGeometry(rect()); }

}  // namespace detail

// ---- the page ----

MitmExchangeView::MitmExchangeView(container::ProviderContainer& container, std::int64_t id, QWidget* parent)
    : QWidget(parent), _container(container), _id(id), _content(new ChildHost()) {
  const auto& texts = l10n::currentAppLocalizations();
  auto* empty =
      new brisel::NullStatus({.title = texts.httpRequestCleared(), .illustration = brisel::NullStatusIllustration::requests});
  _switcher = new brisel::NullStatusSwitcher(
      {.loading = true, .loadingView = new brisel::ActivityIndicator({}), .emptyView = empty, .content = _content});
  _scaffold = new Scaffold(_switcher, {.title = texts.details(texts.request())}, this);
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher->refreshNow();
}

void MitmExchangeView::refresh() {
  const auto value = _watcher->watch(providers::mitmExchangeProvider(_id));
  const auto modules = _watcher->watch(providers::mitmModulesProvider);
  const std::optional<MitmExchange>* known = value.valueOrNull();
  // A failed call shows as an exchange no longer kept.
  const std::optional<MitmExchange> exchange = known ? *known : std::nullopt;
  const bool loading = value.isLoading() && !value.hasValue();

  ScaffoldOptions options = _scaffold->options();
  options.menuItems.clear();
  if (exchange) {
    const std::vector<models::MitmModule> listed =
        modules.valueOrNull() ? modules.valueOrNull()->toVector() : std::vector<models::MitmModule>();
    options.menuItems = mitmExchangeMenu(
        this, _container,
        [exchange]() -> QCoro::Task<std::optional<MitmExchange>> {
          // A copy: the task's promise moves from what it is given, and every entry asks again.
          std::optional<MitmExchange> shown = exchange;
          co_return shown;
        },
        {.pending = exchange->pending, .responseSize = exchange->responseSize, .status = exchange->status, .url = exchange->url},
        listed);
  }
  _scaffold->setOptions(std::move(options));

  if (exchange && _detail) {
    _detail->setExchange(*exchange);
  } else if (exchange) {
    _detail = new detail::MitmExchangeDetail(_container, *exchange);
    _content->setChild(_detail);
  } else if (_detail) {
    _content->setChild(nullptr);
    _detail = nullptr;
  }
  _switcher->setEmpty(!exchange);
  _switcher->setLoading(loading);
}

void MitmExchangeView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

}  // namespace korvel::screens::mitm
