#include "korvel_app/screens/custom/custom_proxies/custom_proxies_view.h"

#include <QHBoxLayout>
#include <QSet>
#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/routes/navigator.h"
#include "korvel_app/common/network_error.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/clash_providers.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/custom/custom_proxies/delete_text.h"
#include "korvel_app/screens/custom/custom_proxies/edit_custom_proxy_view.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/custom_proxies/share_link_edit.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/quick_edit.h"
#include "platform/async/detach.h"

namespace korvel::screens::custom {

using models::CustomProxy;

namespace proxies_view_detail {

constexpr double kNodeItemExtent = 64;

const l10n::AppLocalizations& proxiesTexts() { return l10n::currentAppLocalizations(); }

providers::CustomProxies& customProxies(container::ProviderContainer& container) {
  return *container.read(providers::customProxiesProvider.notifier());
}

QCoro::Task<Set<std::string>> groupNamesOf(container::ProviderContainer* container) {
  auto reading = container->read(providers::customGroupNamesProvider.future());
  co_return co_await std::move(reading);
}

}  // namespace proxies_view_detail

// ---- the row ----

namespace detail {

NodeItem::NodeItem(Options options, QWidget* parent)
    : QWidget(parent),
      _options(std::move(options)),
      _item(new brisel::SelectedDecorationListItem(QString(), _options.onSelect, this)) {
  const std::string name = _options.proxy.name();
  _item->row().setTitle(new brisel::TooltipLabel(name.empty() ? QStringLiteral("-") : QString::fromStdString(name),
                                                 brisel::AppTextStyle::body, 1));
  _item->setSubtitle(QString::fromStdString(_options.proxy.type()));
  if (!_options.issues.empty()) {
    // The issues button goes before the selection box, which moves into the same slot.
    auto* trailing = new QWidget;
    auto* line = new QHBoxLayout(trailing);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(_issueButton = new form::CustomIssueButton(_options.issues));
    line->addWidget(_item->checkbox());
    _item->setTrailing(trailing);
  }
  _item->setEmphasised(!_options.issues.empty());
  _item->setSelected(_options.selected);
  _item->setSelectionMode(_options.selecting);
  _item->setOnItemTap(_options.onTap);
}

QSize NodeItem::sizeHint() const { return {_item->sizeHint().width(), int(proxies_view_detail::kNodeItemExtent)}; }

void NodeItem::resizeEvent(QResizeEvent*) { _item->setGeometry(rect()); }

}  // namespace detail

// ---- the page ----

CustomProxiesView::CustomProxiesView(container::ProviderContainer& container, QWidget* parent)
    : ListEditorPageBase(container,
                         Options{.title = proxies_view_detail::proxiesTexts().proxies(),
                                 .onReorder = [this](int from, int to) { _handleReorder(from, to); },
                                 .onAdd = [this] { async::detach(_handleAddOrUpdate(std::nullopt)); },
                                 .onQuickEdit = [this] { async::detach(_handleQuickEdit()); },
                                 .emptyText = proxies_view_detail::proxiesTexts().noProxiesYet(),
                                 .emptyIllustration = brisel::NullStatusIllustration::proxies,
                                 .emptyAction =
                                     [this]() -> QWidget* {
                                       auto* add = new brisel::TonalButton(brisel::TonalButtonSize::bar,
                                                                           proxies_view_detail::proxiesTexts().add(),
                                                                           glyphs::plus());
                                       add->setOnPressed([this] { async::detach(_handleAddOrUpdate(std::nullopt)); });
                                       return add;
                                     },
                                 .blankWhileLoading = true,
                                 .dragFromRows = true,
                                 .searchable = true,
                                 .itemNoun = proxies_view_detail::proxiesTexts().proxies()},
                         parent),
      _providersAction(container.read(providers::clashProvidersActionProvider.notifier())) {
  _proxiesListener = container.listen(
      providers::customProxiesProvider,
      [this](const auto& value) {
        if (const List<CustomProxy>* loaded = value.valueOrNull()) seeProxies(*loaded);
      },
      true);
  build();
}

CustomProxiesView::~CustomProxiesView() {
  _proxiesListener.cancel();
  // Only a changed list can leave the running configuration behind.
  if (_initialProxies && _latestProxies && _providersAction &&
      withoutEmptyOptions(*_initialProxies) != withoutEmptyOptions(*_latestProxies))
    async::detach(_providersAction->reapplyIfGroupsUseProxies(
        Set<std::string>(std::vector<std::string>(_seenNames.begin(), _seenNames.end()))));
}

void CustomProxiesView::seeProxies(const List<CustomProxy>& proxies) {
  for (const CustomProxy& proxy : proxies) _seenNames.insert(proxy.name());
  std::vector<CustomProxy> list = proxies.toVector();
  if (!_initialProxies) _initialProxies = list;
  _latestProxies = std::move(list);
}

form::ListEditorPageBase::Loaded CustomProxiesView::loadItems(container::WidgetWatcher& watcher) {
  const auto state = watcher.watch(providers::customProxiesProvider);
  const Map<std::int64_t, models::CustomIssues> issues = watcher.watch(providers::customProxyListIssuesProvider);
  const List<CustomProxy>* proxies = state.valueOrNull();
  if (!proxies) {
    _proxies.clear();
    _issues.clear();
    _versions.clear();
    return {.count = std::nullopt, .changed = true};
  }
  std::vector<models::CustomIssues> nextIssues;
  nextIssues.reserve(proxies->size());
  for (const CustomProxy& proxy : *proxies) {
    const models::CustomIssues* found = issues.find(proxy.id);
    nextIssues.push_back(found ? *found : models::CustomIssues());
  }
  const bool changed =
      !(proxies->size() == _proxies.size() && std::equal(proxies->begin(), proxies->end(), _proxies.begin())) ||
      nextIssues != _issues;
  if (!changed) return {.count = _proxies.size(), .changed = false};
  _proxies = proxies->toVector();
  _issues = std::move(nextIssues);
  _versions.clear();
  _versions.reserve(_proxies.size());
  for (std::size_t i = 0; i < _proxies.size(); ++i) {
    // A move changes only the key: the row, and a drag handle focused in it, stay.
    Shown shown{_proxies[i], _issues[i]};
    shown.proxy.order.reset();
    _versions.push_back(_itemVersions.versionOf(std::to_string(_proxies[i].id), shown));
  }
  return {.count = _proxies.size(), .changed = true};
}

QString CustomProxiesView::idAt(std::size_t index) const { return QString::number(_proxies[index].id); }

std::string CustomProxiesView::searchTextAt(std::size_t index) {
  const CustomProxy& proxy = _proxies[index];
  auto& cached = _searchCache[proxy.id];
  if (cached.first == _versions[index] && cached.first != 0) return cached.second;
  cached = {_versions[index], common::SearchQuery::prepare(std::vector<std::optional<std::string>>{
                                  proxy.name(), proxy.type(), proxyServer(proxy)})};
  return cached.second;
}

QWidget* CustomProxiesView::buildRow(std::size_t index, const form::ListEditorRowState& state) {
  const QPointer<CustomProxiesView> self(this);
  const CustomProxy proxy = _proxies[index];
  return new detail::NodeItem({.proxy = proxy,
                               .issues = _issues[index],
                               .selecting = state.selecting,
                               .selected = state.selected,
                               .onSelect = state.toggle,
                               .onTap = [self, proxy] {
                                 if (self) async::detach(self->_handleAddOrUpdate(proxy));
                               }});
}

detail::NodeItem* CustomProxiesView::rowAt(int shown) const {
  QWidget* host = list()->rowOf(shown);
  return host ? brisel::childOfType<detail::NodeItem>(host) : nullptr;
}

void CustomProxiesView::deleteIds(const std::vector<QString>& ids) {
  std::vector<std::int64_t> keys;
  keys.reserve(ids.size());
  for (const QString& id : ids) keys.push_back(id.toLongLong());
  proxies_view_detail::customProxies(providerContainer()).deleteByIds(std::move(keys));
}

void CustomProxiesView::decorateBar(ScaffoldOptions& options, bool selecting) {
  if (!selecting || options.selectionActions.empty()) return;
  // The delete action asks with the profiles that use the proxies; it stays off while no
  // selected proxy is shown.
  brisel::IconButtonData& remove = options.selectionActions.front();
  if (!remove.onPressed) return;
  remove.onPressed = std::make_shared<const std::function<void()>>([self = QPointer<CustomProxiesView>(this)] {
    if (self) async::detach(self->_deleteSelected());
  });
}

void CustomProxiesView::_handleReorder(int from, int to) {
  if (from < 0 || to < 0) return;
  proxies_view_detail::customProxies(providerContainer()).move(std::size_t(from), std::size_t(to));
  itemsMoved();
}

QCoro::Task<> CustomProxiesView::_handleAddOrUpdate(std::optional<CustomProxy> proxy) {
  QCoro::Task<> editing = openCustomProxyEditor(this, providerContainer(), std::move(proxy));
  co_await std::move(editing);
}

QCoro::Task<> CustomProxiesView::_deleteSelected() {
  const QPointer<CustomProxiesView> self(this);
  const std::vector<QString> targets = targetIds();
  if (targets.empty()) co_return;
  std::set<std::int64_t> ids;
  for (const QString& id : targets) ids.insert(id.toLongLong());
  QSet<QString> remaining;
  for (const QString& id : selectedIds()) remaining.insert(id);
  for (const QString& id : targets) remaining.remove(id);

  const l10n::AppLocalizations& t = proxies_view_detail::proxiesTexts();
  QCoro::Task<QString> wording = customProxiesDeleteText(providerContainer(), ids, t.deleteMultipTip(t.proxies()));
  const QString message = co_await std::move(wording);
  if (!self) co_return;
  QCoro::Task<std::optional<bool>> asking =
      dialogs().showConfirm(message, {.confirmText = t.delete_(), .destructive = true}, Dialogs::contextOf(this));
  const std::optional<bool> answer = co_await std::move(asking);
  if (!self || answer != true) co_return;
  proxies_view_detail::customProxies(providerContainer())
      .deleteByIds(std::vector<std::int64_t>(ids.begin(), ids.end()));
  setSelection(std::move(remaining));
}

QCoro::Task<> CustomProxiesView::_handleQuickEdit() {
  const QPointer<CustomProxiesView> self(this);
  container::ProviderContainer* container = &providerContainer();
  const auto value = container->read(providers::customProxiesProvider);
  const List<CustomProxy>* loaded = value.valueOrNull();
  if (!loaded) co_return;
  std::vector<CustomProxy> proxies = loaded->toVector();
  const std::shared_ptr<core::CoreHandlerInterface> core = container->read(providers::coreHandlerProvider);
  const l10n::AppLocalizations& t = proxies_view_detail::proxiesTexts();

  std::vector<std::string> links;
  std::exception_ptr failure;
  try {
    if (!core) throw std::runtime_error("The core is not available");
    std::vector<AnyValue> definitions;
    definitions.reserve(proxies.size());
    for (const CustomProxy& proxy : proxies) definitions.emplace_back(definitionJson(proxy.definition));
    QCoro::Task<List<std::string>> encoding = core->encodeShareLinks(List<AnyValue>(std::move(definitions)));
    const List<std::string> encoded = co_await std::move(encoding);
    links = encoded.toVector();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    QCoro::Task<std::optional<bool>> telling =
        dialogs().showMessage(QString::fromStdString(common::localizedErrorText(failure, l10n::appTextLookup())));
    co_await std::move(telling);
    co_return;
  }
  if (!self) co_return;
  // One link a proxy, whatever the core answered.
  links.resize(proxies.size());

  const QString initial = joinShareLinks(links);
  ShareLinkSave save{.proxies = std::move(proxies),
                     .links = std::move(links),
                     .core = core,
                     .groupNames = [container] { return proxies_view_detail::groupNamesOf(container); },
                     .context = [self]() -> QWidget* {
                       if (!self) return nullptr;
                       return self->_quickEditor ? self->_quickEditor.data() : self.data();
                     },
                     // A list left meanwhile writes nothing.
                     .write =
                         [self](std::vector<CustomProxy> next) {
                           if (self)
                             proxies_view_detail::customProxies(self->providerContainer())
                                 .replaceAll(List<CustomProxy>(std::move(next)));
                         }};
  QCoro::Task<> editing = openQuickEdit(
      this, *container, [save](QString text) { return saveShareLinkEdit(save, std::move(text)); }, initial, t.proxies(),
      {.invalidMessage = t.shareLinksInvalid(), .language = Language::text, .schema = EditorSchema::shareLinks},
      [self](EditorPage* editor) {
        if (self) self->_quickEditor = editor;
      });
  co_await std::move(editing);
}

EditorPage* CustomProxiesView::quickEditor() const { return static_cast<EditorPage*>(_quickEditor.data()); }

bool CustomProxiesView::handleBack() {
  if (!isSelecting()) return true;
  setSelection({});
  return false;
}

void CustomProxiesView::showEvent(QShowEvent* event) {
  form::ListEditorPageBase::showEvent(event);
  if (_guard) return;
  // The guard sits on the page the navigator holds, which exists once this view is placed.
  if (QWidget* page = brisel::navigatorPageOf(this)) {
    _guard = new brisel::PopGuard(page, [self = QPointer<CustomProxiesView>(this)](std::function<void(bool)> answer) {
      answer(!self || self->handleBack());
    });
  }
}

}  // namespace korvel::screens::custom
