#include "korvel_app/screens/proxies/proxies_view.h"

#include "korvel_app/screens/components/scaffold/scaffold.h"

#include <QVBoxLayout>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/text/search_field.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/proxies/proxies_glyphs.h"
#include "korvel_app/screens/proxies/proxies_geometry.h"
#include "korvel_app/screens/proxies/proxies_list_view.h"
#include "korvel_app/screens/proxies/proxies_tab_view.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/proxies_state.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/list_scroll_controller.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

// One option of a style sub-menu: marked while current, choosing it writes that one field.
template <class E, class Write>
brisel::PopupMenuItem optionItem(const QString& label, E value, E current, Write write) {
  return brisel::PopupMenuItem{.label = label, .onTap = [write, value] { write(value); }, .checked = value == current};
}

}  // namespace

// The scaffold's body: the layout shown, filling it.
class ProxiesView::Body : public QWidget {
 public:
  void display(QWidget* layout) {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setVisible(child == layout);
    if (layout) layout->setGeometry(rect());
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setGeometry(rect());
  }
};

ProxiesView::ProxiesView(container::ProviderContainer& container, bool standalone, QWidget* parent)
    : QWidget(parent), _container(container), _standalone(standalone), _body(new Body) {
  _searchState = std::make_shared<const AppBarSearchState>(AppBarSearchState{.onSearch = [this](const QString& text) { onSearch(text); }});
  _delayTestAction = std::make_shared<const std::function<void()>>([this] { testCurrentGroupDelay(); });
  _scrollAction = std::make_shared<const std::function<void()>>([this] { scrollToSelected(); });
  _scaffold = new Scaffold(_body, ScaffoldOptions{.title = l10n::currentAppLocalizations().proxies(), .searchState = _searchState}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_scaffold);
  _state = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _typeListener = container.listen(
      providers::proxiesStyleSettingProvider.select(
          [](const models::ProxiesStyleProps& s) { return s.type == models::ProxiesType::tab; }),
      [this](const std::optional<bool>& previous, const bool& tab) {
        if (previous && *previous == tab) return;
        showLayout(tab);
      },
      true);
  _state->refreshNow();
}

void ProxiesView::showLayout(bool tab) {
  _isTab = tab;
  if (tab && !_tabView) _tabView = new proxies::ProxiesTabView(_container, _body);
  if (!tab && !_list) _list = new proxies::ProxiesListView(_container, _body);
  _body->display(tab ? static_cast<QWidget*>(_tabView) : static_cast<QWidget*>(_list));
}

void ProxiesView::testCurrentGroupDelay() {
  if (!_isTab || !_tabView) return;
  const std::optional<models::Group> group = _tabView->currentGroup();
  if (!group) return;
  async::detach(_container.read(providers::proxiesActionProvider.notifier())->testGroupDelay(group->name));
}

void ProxiesView::scrollToSelected() {
  if (!_isTab || !_tabView) return;
  const std::optional<models::Group> group = _tabView->currentGroup();
  if (!group) return;
  brisel::ListScrollController* controller = _tabView->scrollControllerOf(group->name);
  proxies::ProxyGroupView* page = _tabView->pageOf(group->name);
  if (!controller || !page) return;
  const double extent = _tabView->cardExtent();
  const auto selected = _container.read(providers::selectedProxyNameProvider(group->name));
  const auto offset = proxies::rowOffsetOf(_tabView->columns(), group->all, selected, extent);
  if (!offset) return;
  proxies::animateToClamped(proxies::ScrollTarget{.attached = [controller] { return controller->hasClients(); },
                                                  .minExtent = [] { return 0.0; },
                                                  .maxExtent = [controller] { return controller->view()->maxScrollExtent(); },
                                                  .animateTo = [page](double to) { page->animateTo(to); }},
                            *offset);
}

ProxiesView::~ProxiesView() = default;

brisel::SearchField* ProxiesView::searchField() const { return _scaffold->searchField(); }

brisel::PopupAnchor* ProxiesView::menuAnchor() const {
  for (QWidget* w : _scaffold->actionRow()->findChildren<QWidget*>())
    if (auto* anchor = dynamic_cast<brisel::PopupAnchor*>(w); anchor && anchor->objectName() == QLatin1String("overflow menu"))
      return anchor;
  return nullptr;
}

void ProxiesView::refresh() {
  const bool loading = _state->watch(providers::loadingProvider(models::LoadingTag::proxies));
  // The style menu shows the current choices: built again when they change.
  _state->watch(providers::proxiesStyleSettingProvider);
  const bool testing = _isTab && _state->watch(providers::currentGroupDelayTestingProvider);
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  ScaffoldOptions options = _scaffold->options();
  options.isLoading = loading;
  options.menuItems = menuEntries();
  options.actions.clear();
  options.searchActions.clear();
  if (_isTab) {
    const brisel::IconButtonData delayTest{
        .glyph = proxies::glyphs::bolt(), .onPressed = _delayTestAction, .tooltip = texts.delayTest(), .isLoading = testing};
    options.actions.push_back(delayTest);
    options.searchActions.push_back(delayTest);
    if (!_standalone) {
      options.actions.push_back(
          {.glyph = proxies::glyphs::target(), .onPressed = _scrollAction, .tooltip = texts.scrollToSelected()});
    }
  }
  _scaffold->setOptions(std::move(options));
}

void ProxiesView::onSearch(const QString& text) {
  _container.read(providers::queryProvider(models::QueryTag::proxies).notifier())->setValue(text.toStdString());
}

std::vector<brisel::PopupMenuItem> ProxiesView::menuEntries() const {
  if (_standalone) return {};
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  const models::ProxiesStyleProps style = _container.read(providers::proxiesStyleSettingProvider);
  auto notifier = _container.read(providers::proxiesStyleSettingProvider.notifier());
  const auto update = [notifier](std::function<void(models::ProxiesStyleProps&)> change) {
    notifier->updateState([change](models::ProxiesStyleProps props) {
      change(props);
      return props;
    });
  };
  using models::ProxiesIconStyle;
  using models::ProxiesLayout;
  using models::ProxiesSortType;
  using models::ProxiesType;
  using models::ProxyCardType;
  std::vector<brisel::PopupMenuItem> entries;
  const auto writeType = [update](ProxiesType v) { update([v](auto& p) { p.type = v; }); };
  entries.push_back({.label = texts.style(),
                     .section = brisel::PopupMenuSection{},
                     .children = {optionItem(texts.tab(), ProxiesType::tab, style.type, writeType),
                                  optionItem(texts.list(), ProxiesType::list, style.type, writeType)}});
  const auto writeSort = [update](ProxiesSortType v) { update([v](auto& p) { p.sortType = v; }); };
  entries.push_back({.label = texts.sort(),
                     .children = {optionItem(texts.defaultText(), ProxiesSortType::none, style.sortType, writeSort),
                                  optionItem(texts.delay(), ProxiesSortType::delay, style.sortType, writeSort),
                                  optionItem(texts.name(), ProxiesSortType::name, style.sortType, writeSort)}});
  const auto writeLayout = [update](ProxiesLayout v) { update([v](auto& p) { p.layout = v; }); };
  entries.push_back({.label = texts.layout(),
                     .children = {optionItem(texts.loose(), ProxiesLayout::loose, style.layout, writeLayout),
                                  optionItem(texts.standard(), ProxiesLayout::standard, style.layout, writeLayout),
                                  optionItem(texts.tight(), ProxiesLayout::tight, style.layout, writeLayout)}});
  const auto writeSize = [update](ProxyCardType v) { update([v](auto& p) { p.cardType = v; }); };
  entries.push_back({.label = texts.size(),
                     .children = {optionItem(texts.loose(), ProxyCardType::loose, style.cardType, writeSize),
                                  optionItem(texts.standard(), ProxyCardType::standard, style.cardType, writeSize),
                                  optionItem(texts.compact(), ProxyCardType::compact, style.cardType, writeSize)}});
  if (style.type == ProxiesType::list) {
    const auto writeIcon = [update](ProxiesIconStyle v) { update([v](auto& p) { p.iconStyle = v; }); };
    entries.push_back(
        {.label = texts.iconStyle(),
         .children = {optionItem(texts.iconStyleFilled(), ProxiesIconStyle::filled, style.iconStyle, writeIcon),
                      optionItem(texts.iconStylePlain(), ProxiesIconStyle::plain, style.iconStyle, writeIcon),
                      optionItem(texts.iconStyleHidden(), ProxiesIconStyle::hidden, style.iconStyle, writeIcon)}});
  }
  const bool hide = style.hideTimeoutProxies;
  entries.push_back({.label = texts.hideTimeoutProxies(),
                     .onTap = [update, hide] { update([hide](auto& p) { p.hideTimeoutProxies = !hide; }); },
                     .checked = hide,
                     .section = brisel::PopupMenuSection{}});
  return entries;
}

}  // namespace korvel::screens
