#include "korvel_app/screens/settings/tools/tools_view.h"

#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "brisel_ui/icons/glyph_icon.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/labels.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/custom/custom_proxies/custom_proxies_view.h"
#include "korvel_app/screens/settings/about/about_view.h"
#include "korvel_app/screens/settings/about/developer_view.h"
#include "korvel_app/screens/settings/backup/backup_and_restore_view.h"
#include "korvel_app/screens/settings/disclaimer/disclaimer_view.h"
#include "korvel_app/screens/settings/dns/dns_view.h"
#include "korvel_app/screens/settings/filters/filters_view.h"
#include "korvel_app/screens/settings/general/general_view.h"
#include "korvel_app/screens/settings/hot_keys/hot_key_view.h"
#include "korvel_app/screens/settings/icon_sets/icon_sets_view.h"
#include "korvel_app/screens/settings/look/locale_item.h"
#include "korvel_app/screens/settings/look/theme_view.h"
#include "korvel_app/screens/settings/network/network_view.h"
#include "korvel_app/screens/settings/providers/clash_providers_view.h"
#include "korvel_app/screens/settings/rules/added_rules_view.h"
#include "korvel_app/screens/settings/scripts/scripts_view.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

// Below the last section, above the bottom inset.
constexpr double kToolsBottomClearance = 20;
constexpr double kAdvancedBottomClearance = 16;
constexpr double kToolsSidePadding = 16;

QWidget* toolGlyph(const brisel::GlyphPtr& glyph) { return new brisel::GlyphIcon({.glyph = glyph}); }

using PageMaker = std::function<QWidget*()>;

// A row that opens the page `make` makes, full size.
ListItem* toolRow(const QString& title, const brisel::GlyphPtr& glyph, PageMaker make) {
  return ListItem::open(title, [make = std::move(make)](ItemPageClose) { return make(); },
                        {.leading = toolGlyph(glyph)});
}

ScrolledListColumn* toolsList(ListColumn* column, double bottomClearance) {
  return new ScrolledListColumn(column, [bottomClearance](brisel::ScopeWatcher& watcher) {
    return QMarginsF(kToolsSidePadding, topInsetInsidePaddingOf(watcher), kToolsSidePadding,
                     bottomInsetOf(watcher) + bottomClearance);
  });
}

bool hasMode(const models::NavigationItem& item, models::NavigationItemMode mode) {
  return std::find(item.modes.begin(), item.modes.end(), mode) != item.modes.end();
}

ListSection* moreToolsSection(const List<models::NavigationItem>& items, const ToolPageFactory& pages) {
  std::vector<QWidget*> rows;
  for (const models::NavigationItem& item : items) {
    const models::PageLabel label = item.label;
    rows.push_back(ListItem::open(l10n::label(label),
                                  [pages, label](ItemPageClose) { return pages ? pages(label, nullptr) : new QWidget; },
                                  {.leading = toolGlyph(glyphs::pageGlyph(label)),
                                   .forceFull = hasMode(item, models::NavigationItemMode::moreFull)}));
  }
  return buildListSection(std::move(rows));
}

ListSection* makeSettingsSection(container::ProviderContainer& container) {
  const auto& texts = l10n::currentAppLocalizations();
  auto* self = &container;
  return buildListSection(
      {
          new detail::LocaleItem(container),
          toolRow(texts.theme(), glyphs::brush(), [self] { return new ThemeView(*self); }),
          toolRow(texts.hotkeyManagement(), glyphs::keyboard(), [self] { return new HotKeyView(*self); }),
          toolRow(texts.backupAndRestore(), glyphs::cloudSync(), [self] { return new BackupAndRestore(*self); }),
          toolRow(texts.advancedConfig(), glyphs::wrench(), [self] { return new AdvancedConfigView(*self); }),
          toolRow(texts.general(), glyphs::gear(), [self] { return new GeneralView(*self); }),
      },
      {.title = texts.settings()});
}

ListSection* makeOtherSection(container::ProviderContainer& container, bool developerMode) {
  const auto& texts = l10n::currentAppLocalizations();
  auto* self = &container;
  std::vector<QWidget*> rows{
      toolRow(texts.disclaimer(), glyphs::gavel(), [self] { return new DisclaimerView(*self, false); })};
  if (developerMode)
    rows.push_back(toolRow(texts.developerMode(), glyphs::chip(), [self] { return new DeveloperView(*self); }));
  rows.push_back(toolRow(texts.about(), glyphs::info(), [self] { return new AboutView(*self); }));
  return buildListSection(std::move(rows), {.title = texts.other()});
}

// The DNS keys that every URL and file profile takes from the patch.
QWidget* patchDnsPage(container::ProviderContainer& container) { return new DnsView(container); }

}  // namespace

ToolsView::ToolsView(container::ProviderContainer& container, ToolPageFactory pages, QWidget* parent)
    : QWidget(parent), _more(new ListSectionRow), _settings(new ListSectionRow), _other(new ListSectionRow) {
  auto* column = new ListColumn;
  column->addChild(_more);
  column->addChild(_settings);
  column->addChild(_other);
  _settings->setSection(makeSettingsSection(container));

  // An empty selection leaves no head gap: the page starts with "Settings".
  _moreWatcher = new container::WidgetWatcher(this, container, [this, pages = std::move(pages)] {
    const auto items = _moreWatcher->watch(providers::moreToolsSelectorStateProvider).navigationItems;
    _more->setSection(items.empty() ? nullptr : moreToolsSection(items, pages));
    _more->setVisible(!items.empty());
  });
  _otherWatcher = new container::WidgetWatcher(this, container, [this, &container] {
    const bool developerMode = _otherWatcher->watch(providers::appSettingProvider.select(
        [](const models::AppSettingProps& settings) { return settings.developerMode; }));
    _other->setSection(makeOtherSection(container, developerMode));
  });
  _moreWatcher->refreshNow();
  _otherWatcher->refreshNow();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(
      new BaseScaffold(l10n::currentAppLocalizations().tools(), toolsList(column, kToolsBottomClearance)));
}

ListSection* ToolsView::moreTools() const { return _more->isVisible() ? _more->section() : nullptr; }
ListSection* ToolsView::settingsSection() const { return _settings->section(); }
ListSection* ToolsView::otherSection() const { return _other->section(); }

AdvancedConfigView::AdvancedConfigView(container::ProviderContainer& container, QWidget* parent) : QWidget(parent) {
  const auto& texts = l10n::currentAppLocalizations();
  auto* self = &container;
  _core = buildListSection({
      toolRow(texts.network(), glyphs::key(), [self] { return makeNetworkPage(*self); }),
      toolRow(QStringLiteral("DNS"), glyphs::serverStack(), [self] { return patchDnsPage(*self); }),
      toolRow(texts.addedRules(), glyphs::bulletList(), [self] { return new settings::AddedRulesView(*self); }),
      toolRow(texts.script(), glyphs::codeBrackets(), [self] { return new ScriptsView(*self); }),
  });
  // Traffic inspection would add its rows here; this build has none.
  _custom = buildListSection(
      {
          toolRow(texts.proxies(), glyphs::globe(), [self] { return new custom::CustomProxiesView(*self); }),
          toolRow(texts.ruleProviders(), glyphs::archiveBox(), [self] { return new ClashProvidersView(*self); }),
          toolRow(texts.filters(), glyphs::filter(), [self] { return new FiltersView(*self); }),
          toolRow(texts.iconSets(), glyphs::pictures(), [self] { return new IconSetsView(*self); }),
      },
      {.title = texts.customResources()});
  auto* column = new ListColumn;
  column->addChild(_core);
  column->addChild(_custom);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new BaseScaffold(texts.advancedConfig(), toolsList(column, kAdvancedBottomClearance)));
}

}  // namespace korvel::screens
