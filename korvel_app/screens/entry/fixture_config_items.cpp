// The configuration items' entry page: sections of value-bound rows over seeded settings, an
// override row with its remove button among them.

#include "brisel_ui/routes/navigator.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/config_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

void seedConfigItems(ScreensFixture& fixture) {
  container::ProviderContainer& container = fixture.container();
  container.read(providers::networkSettingProvider.notifier())->updateState([](models::NetworkProps props) {
    props.authentication.enable = true;
    props.authentication.username = "korvel";
    props.authentication.password = std::string("correct horse");
    return props;
  });
  container.read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    patch.mixedPort = 7890;
    patch.hosts = Map<std::string, std::string>{{"router.lan", "192.168.1.1"}, {"nas.lan", "192.168.1.20"}};
    return patch;
  });
}

QWidget* makeConfigItemsPage(container::ProviderContainer& container) {
  const auto& texts = l10n::currentAppLocalizations();
  const auto fixed = [](QString text) { return [text](const l10n::AppLocalizations&) { return text; }; };

  std::vector<QWidget*> authentication{
      new AuthenticationItem(container),
      new AuthenticationPasswordItem(container),
  };
  std::vector<QWidget*> core{
      new PortItem(container),
      new HostsItem(container),
      new DelayTestTimeoutItem(container),
  };
  std::vector<QWidget*> overrides{
      numberOverrideItem(container,
                         {.selector = [](container::WidgetWatcher&) { return std::int64_t(1053); },
                          .write = [](container::ProviderContainer&, const std::int64_t&) {}},
                         {.minimum = 1, .maximum = 65535, .maxLength = 5}, false,
                         [] { return new EntryButton([] {}, false); }, fixed(texts.port())),
      listOverrideItem(container,
                       {.selector = [](container::WidgetWatcher&) {
                          return List<std::string>{"10.0.0.0/8", "172.16.0.0/12", "fd00::/8"};
                        },
                        .write = [](container::ProviderContainer&, const List<std::string>&) {}},
                       {.maxLength = 64, .validator = validateCidr}, [] { return new EntryButton([] {}, false); },
                       fixed(QStringLiteral("Route exclude address"))),
  };
  return new BaseScaffold(texts.network(),
                          makeSettingsSectionBody({
                              buildListSection(std::move(authentication)),
                              buildListSection(std::move(core), {.title = texts.general()}),
                              buildListSection(std::move(overrides), {.title = texts.overrideEntries()}),
                          }));
}

}  // namespace korvel::screens::entry
