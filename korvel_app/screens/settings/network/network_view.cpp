#include "korvel_app/screens/settings/network/network_view.h"

#include <QVBoxLayout>
#include <limits>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/settings/network/network_items.h"
#include "korvel_app/screens/settings/tun/tun_settings.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

// The keep-alive times reach the core as unsigned 32-bit seconds.
constexpr std::int64_t kKeepAliveMaximum = std::numeric_limits<std::uint32_t>::max();

ListSection* systemProxySection(container::ProviderContainer& container) {
  return buildListSection({new SystemProxyItem(container), new BypassDomainItem(container)},
                          {.title = l10n::currentAppLocalizations().system()});
}

detail::NumberItem* keepAliveItem(container::ProviderContainer& container, ConfigTitle title,
                                  std::int64_t models::PatchClashConfig::*field) {
  return new detail::NumberItem(container, {.title = std::move(title),
                                            .select = [field](const models::PatchClashConfig& patch) { return patch.*field; },
                                            .update = [field](models::PatchClashConfig patch, std::int64_t value) {
                                              patch.*field = value;
                                              return patch;
                                            },
                                            .minimum = 0,
                                            .maximum = kKeepAliveMaximum});
}

ListSection* outboundSection(container::ProviderContainer& container) {
  const auto& texts = l10n::currentAppLocalizations();
  std::vector<QWidget*> rows{
      patchToggleItem(
          container, [](const models::PatchClashConfig& patch) { return patch.disableKeepAlive; },
          [](const l10n::AppLocalizations& t) { return t.disableKeepAlive(); },
          [](models::PatchClashConfig patch, bool value) {
            patch.disableKeepAlive = value;
            return patch;
          }),
      keepAliveItem(container, [](const l10n::AppLocalizations& t) { return t.keepAliveIdle(); },
                    &models::PatchClashConfig::keepAliveIdle),
      keepAliveItem(container, [](const l10n::AppLocalizations& t) { return t.keepAliveIntervalDesc(); },
                    &models::PatchClashConfig::keepAliveInterval),
  };
  return buildListSection(std::move(rows), {.title = texts.outbound()});
}

}  // namespace

NetworkOptionsSection::NetworkOptionsSection(container::ProviderContainer& container, QWidget* parent)
    : ListColumn(parent), _row(new ListSectionRow) {
  addChild(_row);
  _watcher = new container::WidgetWatcher(this, container, [this, &container] {
    const bool custom = _watcher->watch(providers::patchClashConfigProvider.select(
        [](const models::PatchClashConfig& patch) { return patch.interfaceNameMode == models::InterfaceNameMode::custom; }));
    std::vector<QWidget*> rows{new TUNItem(container), new AutoSetSystemDnsItem(container), new TunStackItem(container),
                               new InterfaceNameModeItem(container)};
    if (custom) rows.push_back(new InterfaceNameItem(container));
    const auto& texts = l10n::currentAppLocalizations();
    _row->setSection(buildListSection(std::move(rows), {.title = texts.options(), .footer = texts.tunDesc()}));
  });
  _watcher->refreshNow();
}

ListSection* NetworkOptionsSection::section() const { return _row->section(); }

NetworkListView::NetworkListView(container::ProviderContainer& container, QWidget* parent) : QWidget(parent) {
  _sections.push_back(systemProxySection(container));
  _sections.push_back(new NetworkOptionsSection(container));
  _sections.push_back(new TunSection(container));
  _sections.push_back(outboundSection(container));
  auto* column = new ListColumn;
  for (QWidget* section : _sections) column->addChild(section);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sheet = sheetPaddingOf(watcher);
    return QMarginsF(sheet.left(), topInsetInsidePaddingOf(watcher), sheet.right(), sheet.bottom());
  }));
}

QWidget* makeNetworkPage(container::ProviderContainer& container) {
  return new BaseScaffold(l10n::currentAppLocalizations().network(), new NetworkListView(container));
}

}  // namespace korvel::screens
