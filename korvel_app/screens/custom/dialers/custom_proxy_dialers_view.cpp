#include "korvel_app/screens/custom/dialers/custom_proxy_dialers_view.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/providers/custom_state.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens::custom {

namespace {

struct DialersStyle {
  double rowExtent = 64;
  double sideInset = 16;
  double bottomExtra = 24;
  QMarginsF rowPadding{16, 0, 8, 0};
  int titleLines = 2;
  int subtitleLines = 2;
};
constexpr DialersStyle kDialers;

const l10n::AppLocalizations& dialersTexts() { return l10n::currentAppLocalizations(); }

QString dialersText(const std::string& text) { return QString::fromStdString(text); }

// The names of the custom proxies that some group of the profile lists.
Set<std::string> listedProxyNames(const models::CustomProfileData& data) {
  const models::CustomProfileFacts facts(data);
  std::vector<std::string> named;
  for (const std::string& name : data.proxies)
    if (facts.isNamedProxy(name)) named.push_back(name);
  return Set<std::string>(std::move(named));
}

// The listed proxies in the global order; none while either source is loading.
std::optional<std::vector<models::CustomProxy>> listedProxies(const List<models::CustomProxy>* proxies,
                                                              const std::optional<Set<std::string>>& named) {
  if (!proxies || !named) return std::nullopt;
  std::vector<models::CustomProxy> listed;
  for (const models::CustomProxy& proxy : *proxies)
    if (named->contains(proxy.name())) listed.push_back(proxy);
  return listed;
}

// Each name once, where it first stands.
void appendChoice(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

}  // namespace

// ---- ProxyDialerItem ----

namespace detail {

ProxyDialerItem::ProxyDialerItem(container::ProviderContainer& container, std::int64_t profileId,
                                 models::CustomProxy proxy, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _profileId(profileId), _proxy(std::move(proxy)), _onTap(std::move(onTap)) {
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher->refreshNow();
}

void ProxyDialerItem::refresh() {
  const std::int64_t proxyId = _proxy.id;
  // A reload or a failed load keeps the last map it had.
  std::optional<std::string> target = _watcher->watch(
      providers::proxyDialersProvider(_profileId)
          .select(
              [proxyId](const container::AsyncValue<providers::DialerTargets>& value) -> std::optional<std::string> {
                const providers::DialerTargets* targets = value.valueOrNull();
                const std::string* found = targets ? targets->find(proxyId) : nullptr;
                return found ? std::optional(*found) : std::nullopt;
              }));
  models::CustomIssues issues = _watcher->watch(
      providers::customProfileIssuesProvider(_profileId).select([proxyId](const models::CustomProfileIssues& all) {
        const models::CustomIssues* found = all.dialers.find(proxyId);
        return found ? *found : models::CustomIssues();
      }));
  if (_built && target == _target && issues == _issues) return;
  _built = true;
  _target = std::move(target);
  _issues = std::move(issues);
  build();
}

void ProxyDialerItem::build() {
  if (_decoration) {
    _decoration->hide();
    _decoration->deleteLater();
  }
  _decoration = new brisel::DecorationListItem(QString(), this);
  _decoration->row().setTitle(
      new brisel::TooltipLabel(dialersText(_proxy.name()), brisel::AppTextStyle::body, kDialers.titleLines));
  if (_target) {
    auto* subtitle = new brisel::StyledText(dialersText(*_target));
    subtitle->setMaxLines(kDialers.subtitleLines);
    _decoration->setSubtitle(subtitle);
  }
  if (!_issues.empty()) _decoration->setTrailing(new form::CustomIssueButton(_issues));
  _decoration->setPadding(kDialers.rowPadding);
  _decoration->row().setMinHeight(kDialers.rowExtent);
  _decoration->setEmphasised(!_issues.empty());
  _decoration->setOnTap(_onTap);
  _decoration->setGeometry(rect());
  _decoration->show();
  updateGeometry();
}

QSize ProxyDialerItem::sizeHint() const { return _decoration->sizeHint(); }
int ProxyDialerItem::heightForWidth(int width) const { return _decoration->heightForWidth(width); }
void ProxyDialerItem::resizeEvent(QResizeEvent*) { _decoration->setGeometry(rect()); }

}  // namespace detail

// ---- the list's row: the item of the proxy it is bound to ----

class CustomProxyDialersView::RowHost final : public QWidget {
 public:
  RowHost(std::function<void()> grew, QWidget* parent) : QWidget(parent), _grew(std::move(grew)) {}

  detail::ProxyDialerItem* item() const { return _item; }
  // Keeps the item while the proxy is the same; another proxy or a changed one gets a new item.
  void bind(CustomProxyDialersView& view, const models::CustomProxy& proxy) {
    if (_item && _item->proxy() == proxy) return;
    delete _item.data();
    const QPointer<CustomProxyDialersView> page(&view);
    _item = new detail::ProxyDialerItem(view._container, view._profileId, proxy, [page, proxy] {
      if (page) async::detach(page->openDialerSheet(proxy));
    });
    _item->setParent(this);
    _item->setGeometry(rect());
    _item->show();
    updateGeometry();
  }

  QSize sizeHint() const override { return _item ? _item->sizeHint() : QSize(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _item ? _item->heightForWidth(width) : 0; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_item) _item->setGeometry(rect());
  }
  bool event(QEvent* event) override {
    // A row that gained or lost a line: the list measures again.
    if (event->type() == QEvent::LayoutRequest && _grew) _grew();
    return QWidget::event(event);
  }

 private:
  std::function<void()> _grew;
  QPointer<detail::ProxyDialerItem> _item;
};

// ---- CustomProxyDialersView ----

CustomProxyDialersView::CustomProxyDialersView(container::ProviderContainer& container, std::int64_t profileId,
                                               QWidget* parent)
    : QWidget(parent), _container(container), _profileId(profileId), _list(new brisel::BriselListView) {
  const l10n::AppLocalizations& t = dialersTexts();
  _list->setGrouped(true);
  // Rows are 64 tall unless a name or target takes two lines.
  _list->setEstimatedItemExtent(kDialers.rowExtent);
  _list->setRowFactory([this](QWidget* parent) { return new RowHost([this] { scheduleRemeasure(); }, parent); });
  _list->setRowBinder([this](QWidget* row, std::size_t index) {
    if (_rows && index < _rows->size()) static_cast<RowHost*>(row)->bind(*this, (*_rows)[index]);
  });
  _list->setItemKeys(
      [this](std::size_t index) -> brisel::BriselListView::ItemKey {
        return _rows && index < _rows->size() ? QVariant(qlonglong((*_rows)[index].id)) : QVariant();
      },
      [this](const brisel::BriselListView::ItemKey& key) -> std::optional<std::size_t> {
        if (!_rows) return std::nullopt;
        const std::int64_t id = key.toLongLong();
        for (std::size_t i = 0; i < _rows->size(); ++i)
          if ((*_rows)[i].id == id) return i;
        return std::nullopt;
      });
  // The rows start under the bar and end clear of the screen's bottom inset.
  _insets = new brisel::ScopeWatcher(_list, [this] {
    _list->setPadding(QMarginsF(kDialers.sideInset, headerExtentOf(*_insets), kDialers.sideInset,
                                bottomInsetOf(*_insets) + kDialers.bottomExtra));
  });
  _insets->refreshNow();
  // While loading the body stays blank: no loading view.
  _status = new brisel::NullStatusSwitcher(
      {.loading = true,
       .emptyView =
           new brisel::NullStatus({.title = t.appProxiesEmpty(), .illustration = brisel::NullStatusIllustration::data}),
       .content = _list});
  _scaffold = new Scaffold(_status, ScaffoldOptions{.title = t.dialerProxy()}, this);
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher->refreshNow();
}

void CustomProxyDialersView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

detail::ProxyDialerItem* CustomProxyDialersView::rowOf(std::int64_t proxyId) const {
  if (!_rows) return nullptr;
  for (std::size_t i = 0; i < _rows->size(); ++i) {
    if ((*_rows)[i].id != proxyId) continue;
    auto* host = dynamic_cast<RowHost*>(_list->rowOf(i));
    return host ? host->item() : nullptr;
  }
  return nullptr;
}

void CustomProxyDialersView::scheduleRemeasure() {
  if (_remeasureScheduled) return;
  _remeasureScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _remeasureScheduled = false;
    _list->remeasure();
  });
}

void CustomProxyDialersView::refresh() {
  // Only which proxies the groups list matters here; the rows follow their own targets.
  const std::optional<Set<std::string>> named = _watcher->watch(
      providers::customProfileDataProvider(_profileId)
          .select([](const std::optional<models::CustomProfileData>& data) -> std::optional<Set<std::string>> {
            if (!data) return std::nullopt;
            return listedProxyNames(*data);
          }));
  const auto proxies = _watcher->watch(providers::customProxiesProvider);
  std::optional<std::vector<models::CustomProxy>> rows = listedProxies(proxies.valueOrNull(), named);
  if (rows == _rows && _rows) return;
  _rows = std::move(rows);
  _status->setLoading(!_rows);
  _status->setEmpty(_rows && _rows->empty());
  const std::size_t count = _rows ? _rows->size() : 0;
  if (_list->itemCount() != count) _list->setItemCount(count);
  _list->itemsChanged();
}

QCoro::Task<> CustomProxyDialersView::openDialerSheet(models::CustomProxy proxy) {
  const QPointer<CustomProxyDialersView> self(this);
  container::ProviderContainer& container = _container;
  const std::int64_t profileId = _profileId;
  const l10n::AppLocalizations& t = dialersTexts();
  const std::string name = proxy.name();

  // The choices as the profile stands when the sheet opens.
  const std::optional<models::CustomProfileData> data = container.read(providers::customProfileDataProvider(profileId));
  const auto proxiesState = container.read(providers::customProxiesProvider);
  form::SelectionSection<std::string> proxies{.title = t.localProxies()};
  form::SelectionSection<std::string> groups{.title = t.proxyGroup()};
  auto types = std::make_shared<std::map<std::string, QString>>();
  auto groupTypes = std::make_shared<std::map<std::string, QString>>();
  if (data) {
    std::vector<models::LoopGroup> loopGroups;
    loopGroups.reserve(data->proxyGroups.size());
    for (const models::ProxyGroup& group : data->proxyGroups) loopGroups.push_back(models::loopGroupOf(group));
    const Set<std::string> looping = models::loopingDialerTargets(loopGroups, data->dialers, name);
    const Set<std::string> named = listedProxyNames(*data);
    if (const List<models::CustomProxy>* all = proxiesState.valueOrNull()) {
      for (const models::CustomProxy& candidate : *all) {
        const std::string candidateName = candidate.name();
        // A proxy without a name could not be told from "None".
        if (candidateName.empty() || !named.contains(candidateName) || looping.contains(candidateName)) continue;
        appendChoice(proxies.items, candidateName);
        types->try_emplace(candidateName, dialersText(candidate.type()));
      }
    }
    for (const models::ProxyGroup& group : data->proxyGroups) {
      if (group.name.empty() || looping.contains(group.name)) continue;
      appendChoice(groups.items, group.name);
      groupTypes->try_emplace(group.name, dialersText(std::string(records::enumName(group.type))));
    }
  }
  proxies.subtitleOf = [types](QWidget*, const std::string& item) -> std::optional<QString> {
    const auto found = types->find(item);
    return found == types->end() ? std::nullopt : std::optional(found->second);
  };
  groups.subtitleOf = [groupTypes](QWidget*, const std::string& item) -> std::optional<QString> {
    const auto found = groupTypes->find(item);
    return found == groupTypes->end() ? std::nullopt : std::optional(found->second);
  };

  auto picked = std::make_shared<std::optional<std::string>>();
  auto sheetRef = std::make_shared<QPointer<QWidget>>();
  const std::int64_t proxyId = proxy.id;
  form::SelectionSheet<std::string>::Options options{
      .title = t.dialerProxy(),
      .sections = {form::SelectionSection<std::string>{.title = std::nullopt, .items = {std::string()}},
                   std::move(proxies), std::move(groups)},
      .labelOf = [](const std::string& item) { return item.empty() ? dialersTexts().none() : dialersText(item); },
      .currentOf = [profileId, proxyId](container::WidgetWatcher& ref) -> std::optional<std::string> {
        const auto targets = ref.watch(providers::proxyDialersProvider(profileId));
        const providers::DialerTargets* map = targets.valueOrNull();
        const std::string* target = map ? map->find(proxyId) : nullptr;
        return target ? *target : std::string();
      },
      .onSelected =
          [picked, sheetRef](const std::string& item) {
            if (picked->has_value()) return;
            *picked = item;
            if (*sheetRef) form::detail::closeSelectionSheet(*sheetRef);
          }};
  auto* sheet = new form::SelectionSheet<std::string>(container, std::move(options));
  *sheetRef = sheet;
  // The sheet alone holds the completer: a sheet gone with its window ends the wait unanswered.
  try {
    co_await async::awaitProduced<bool>([&](auto& closed) {
      brisel::showSideSheet(this, sheet, [closed]() mutable { closed.complete(true); });
    });
  } catch (const async::BrokenPromise&) {
    co_return;
  }
  if (!self || !picked->has_value()) co_return;
  std::optional<std::string> target;
  if (!(*picked)->empty()) target = **picked;
  container.read(providers::proxyDialersProvider(profileId).notifier())->setDialer(proxyId, std::move(target));
}

}  // namespace korvel::screens::custom
