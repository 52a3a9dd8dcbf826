#include "korvel_app/screens/proxies/proxies_view.h"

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
#include "korvel_app/screens/proxies/proxies_list_view.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

constexpr int kSearchWidth = 240;

// One option of a style sub-menu: marked while current, choosing it writes that one field.
template <class E, class Write>
brisel::PopupMenuItem optionItem(const QString& label, E value, E current, Write write) {
  return brisel::PopupMenuItem{.label = label, .onTap = [write, value] { write(value); }, .checked = value == current};
}

}  // namespace

ProxiesView::ProxiesView(container::ProviderContainer& container, bool standalone, QWidget* parent)
    : QWidget(parent), _container(container), _standalone(standalone) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  auto* scaffold = new brisel::BriselScaffold(this);
  _bar = new brisel::ScaffoldBar(false);
  auto* appBar = new brisel::AppBar;
  appBar->setTitle(texts.proxies());

  _search = new brisel::SearchField(brisel::SearchField::Options{.glyph = brisel::glyphs::search(), .hintText = texts.search()});
  _search->setFixedWidth(kSearchWidth);
  _search->setText(QString::fromStdString(container.read(providers::queryProvider(models::QueryTag::proxies))));
  _search->setOnChanged([this](const QString& text) { onSearch(text); });
  std::vector<QWidget*> actions{_search};
  if (!standalone) {
    _menu = new brisel::PopupAnchor(
        [](std::function<void()> open) {
          auto* button = new brisel::IconButton(brisel::glyphButtonIcon(proxies::glyphs::more()));
          button->setTooltip(l10n::currentAppLocalizations().more());
          button->setOnPressed(std::move(open));
          return button;
        },
        [this] { return menuEntries(); }, brisel::PopupAnchor::Options{});
    actions.push_back(_menu);
  }
  actions.push_back(new brisel::ActionEdgeGap);
  appBar->setActions(std::move(actions));
  _bar->setContent(appBar);
  scaffold->setBar(_bar);
  // The tab layout comes later: both styles show the list layout until then.
  _list = new proxies::ProxiesListView(container);
  scaffold->setBody(_list);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
  _state = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _state->refreshNow();
}

ProxiesView::~ProxiesView() = default;

void ProxiesView::refresh() {
  _bar->setLoading(_state->watch(providers::loadingProvider(models::LoadingTag::proxies)));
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
