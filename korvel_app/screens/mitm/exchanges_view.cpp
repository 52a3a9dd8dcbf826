#include "korvel_app/screens/mitm/exchanges_view.h"

#include <QResizeEvent>

#include <cmath>
#include <utility>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/network_error.h"
#include "korvel_app/common/mitm_export.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/mitm.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_detail.h"
#include "korvel_app/screens/mitm/exchange_menu.h"
#include "korvel_app/screens/mitm/exchange_view.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens::mitm {

namespace {

using models::MitmExchangeSummary;

// One row of the list: the gap above the lines, a line, or the footer; it tells a line its
// place among the lines.
class ExchangeRow final : public ChildHost {
 public:
  explicit ExchangeRow(QWidget* parent)
      : ChildHost(parent), _position(new brisel::ItemPositionProvider(this, brisel::ItemPosition::middle)) {}
  void setPosition(brisel::ItemPosition position) { _position->setValue(position); }

 private:
  brisel::ItemPositionProvider* _position;
};

brisel::ItemPosition positionAmong(std::size_t index, std::size_t count) {
  if (count == 1) return brisel::ItemPosition::startAndEnd;
  if (index == 0) return brisel::ItemPosition::start;
  return index + 1 == count ? brisel::ItemPosition::end : brisel::ItemPosition::middle;
}

QWidget* exchangeLine(QWidget* context, container::ProviderContainer& container, const MitmExchangeSummary& summary,
                      const std::vector<models::MitmModule>& modules) {
  const auto& texts = l10n::currentAppLocalizations();
  ListItem::Options options;
  if (!summary.error.empty())
    options.subtitle = new ErrorText(QString::fromStdString(summary.error), 2);
  else if (summary.status != 0)
    options.subtitle = QString::number(summary.status);
  options.trailing = new screens::detail::RecordStyledText(
      summary.pending ? texts.inProgress() : mitmDurationText(summary.duration), detailValueStyleOf);
  const std::int64_t id = summary.id;
  options.onTap = [context = QPointer<QWidget>(context), &container, id] {
    brisel::Navigator* navigator = context ? brisel::Navigator::of(context) : nullptr;
    if (navigator) navigator->push(new MitmExchangeView(container, id));
  };
  auto* item = new ListItem(mitmExchangeTitle(summary), std::move(options));
  auto* region = new brisel::ContextMenuRegion();
  region->setChild(item);
  auto core = container.read(providers::coreHandlerProvider);
  region->setEntries(mitmExchangeMenu(
      region, container,
      [core, id]() -> QCoro::Task<std::optional<models::MitmExchange>> {
        auto call = core->getMitmExchange(id);
        co_return co_await std::move(call);
      },
      {.pending = summary.pending, .responseSize = summary.responseSize, .status = summary.status, .url = summary.url},
      modules));
  return region;
}

}  // namespace

QString mitmDurationText(std::int64_t milliseconds) {
  if (milliseconds < 1000) return QString::number(milliseconds) + QStringLiteral(" ms");
  return QString::number(double(milliseconds) / 1000, 'f', 1) + QStringLiteral(" s");
}

QString mitmExchangeTitle(const MitmExchangeSummary& summary) {
  return QString::fromStdString(summary.method + " " + common::mitmRequestTarget(summary.url));
}

QString mitmExchangesEmptyText(const std::optional<models::MitmExchangeList>& list, std::exception_ptr error,
                               bool missing) {
  const auto& texts = l10n::currentAppLocalizations();
  if (error) return QString::fromStdString(common::localizedErrorText(error, l10n::appTextLookup()));
  if (list && !list->capturing) return texts.httpCaptureOff();
  if (missing) return texts.httpRequestsMissing();
  return texts.noHttpRequestsYet();
}

MitmExchangesView::MitmExchangesView(container::ProviderContainer& container, models::TrackerInfo info,
                                     QWidget* parent)
    : QWidget(parent),
      _container(container),
      _info(std::move(info)),
      _list(new brisel::BriselListView()),
      _emptyHost(new ChildHost()) {
  _list->setRowFactory([](QWidget* parent) -> QWidget* { return new ExchangeRow(parent); });
  _list->setRowBinder([this](QWidget* row, std::size_t index) { bindRow(row, index); });
  _list->setWaitsForArrival(true);
  _paddings = new brisel::ScopeWatcher(_list, [this] { _list->setPadding(sheetScrollPaddingOf(*_paddings)); });
  _paddings->refreshNow();
  _switcher = new brisel::NullStatusSwitcher(
      {.loading = true, .emptyView = _emptyHost, .content = _list, .holdUntilArrival = true}, this);
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher->refreshNow();
}

void MitmExchangesView::refresh() {
  const auto value = _watcher->watch(providers::mitmExchangesProvider(_info.id));
  const auto modules = _watcher->watch(providers::mitmModulesProvider);
  std::vector<models::MitmModule> listed =
      modules.valueOrNull() ? modules.valueOrNull()->toVector() : std::vector<models::MitmModule>();
  const models::MitmExchangeList* list = value.valueOrNull();
  const bool firstLoad = value.isLoading() && !list && !value.hasError();
  const std::exception_ptr error = list ? nullptr : value.error();
  List<MitmExchangeSummary> exchanges = list ? list->exchanges : List<MitmExchangeSummary>();
  const bool missing = list && list->since && _info.start.isBefore(*list->since);
  // The lines are bound again only when what they show changed: an open menu stays open
  // through refreshes that bring nothing new.
  const bool changed = exchanges != _exchanges || listed != _modules || missing != _missing;
  _exchanges = std::move(exchanges);
  _modules = std::move(listed);
  _missing = missing;
  const QString emptyText = mitmExchangesEmptyText(list ? std::optional(*list) : std::nullopt, error, _missing);
  if (!_empty || emptyText != _emptyText) {
    _emptyText = emptyText;
    _empty = new brisel::NullStatus({.title = _emptyText, .illustration = brisel::NullStatusIllustration::requests});
    static_cast<ChildHost*>(_emptyHost)->setChild(_empty);
  }
  if (changed) {
    _list->setItemCount(_exchanges.empty() ? 0 : _exchanges.size() + (_missing ? 2 : 1));
    _list->itemsChanged();
  }
  _switcher->setEmpty(_exchanges.empty());
  _switcher->setLoading(firstLoad);
}

void MitmExchangesView::bindRow(QWidget* widget, std::size_t index) {
  auto* row = static_cast<ExchangeRow*>(widget);
  if (index == 0) {
    row->setChild(new ListSectionGap());
  } else if (index <= _exchanges.size()) {
    row->setPosition(positionAmong(index - 1, _exchanges.size()));
    row->setChild(exchangeLine(this, _container, _exchanges[index - 1], _modules));
  } else {
    row->setChild(new ListFooter(l10n::currentAppLocalizations().httpRequestsMissing()));
  }
}

void MitmExchangesView::resizeEvent(QResizeEvent*) { _switcher->setGeometry(rect()); }

void installMitmExchangesView() {
  setTrackerExchangesViewBuilder([](container::ProviderContainer& container, const models::TrackerInfo& info) {
    return new MitmExchangesView(container, info);
  });
}

}  // namespace korvel::screens::mitm
