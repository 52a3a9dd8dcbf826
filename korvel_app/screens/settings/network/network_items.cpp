#include "korvel_app/screens/settings/network/network_items.h"

#include <utility>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/validators.h"
#include "platform/container/async_value.h"
#include "proxy/proxy_command.h"

namespace korvel::screens {

namespace {

void networkSettingsChange(container::ProviderContainer& container,
                           const std::function<void(models::NetworkProps&)>& change) {
  container.read(providers::networkSettingProvider.notifier())->updateState([&change](models::NetworkProps props) {
    change(props);
    return props;
  });
}

// The desktop's settings programs take the entries as arguments and lines: an entry they
// would misread is refused here rather than failing the whole system proxy later.
std::optional<QString> networkBypassEntryCheck(const std::optional<QString>& text, const l10n::AppLocalizations& texts) {
  if (!text || text->isEmpty()) return std::nullopt;
  if (proxy::bypassDomainError(text->toStdString())) return texts.bypassDomainInvalid();
  return std::nullopt;
}

// The switch over one flag of the network settings.
ConfigItemFields<bool> networkFlagFields(bool models::NetworkProps::*flag, ConfigTitle title) {
  return networkToggleFields([flag](const models::NetworkProps& props) { return props.*flag; }, std::move(title),
                             [flag](models::NetworkProps props, bool value) {
                               props.*flag = value;
                               return props;
                             });
}

}  // namespace

SystemProxyItem::SystemProxyItem(container::ProviderContainer& container)
    : ConfigRowHost(container, [&container](container::WidgetWatcher& watcher) {
        const bool value = watcher.watch(
            providers::networkSettingProvider.select([](const models::NetworkProps& props) { return props.systemProxy; }));
        // Said only once the desktop has answered that it has nothing to change.
        const bool missing = watcher.watch(providers::systemProxyBackEndProvider.select(
            [](const container::AsyncValue<bool>& answer) { return answer.isData() && !*answer.valueOrNull(); }));
        const auto& texts = l10n::currentAppLocalizations();
        // Nothing here could be switched: the switch shows off and takes no taps, and the stored
        // setting is kept for a desktop that has settings.
        std::function<void(bool)> changed;
        if (!missing)
          changed = [&container](bool next) {
            networkSettingsChange(container, [next](models::NetworkProps& props) { props.systemProxy = next; });
          };
        return ListItem::toggle(texts.systemProxy(), value && !missing, std::move(changed),
                                {.subtitle = missing ? ItemView(texts.systemProxyUnavailable()) : ItemView()});
      }) {}

BypassDomainItem::BypassDomainItem(container::ProviderContainer& container)
    : ConfigListEditItem(
          container,
          {.selector = configSelectorOf(providers::networkSettingProvider.select(
               [](const models::NetworkProps& props) { return detail::configTextListFrom(props.bypassDomain); })),
           .title = [](const l10n::AppLocalizations& texts) { return texts.bypassDomain(); },
           .onChanged = [](container::ProviderContainer& ref, const QStringList& list) {
             networkSettingsChange(ref, [&list](models::NetworkProps& props) { props.bypassDomain = detail::configModelListFrom(list); });
           },
           .maxLength = kBypassDomainMaxLength,
           .validator = networkBypassEntryCheck}) {}

TUNItem::TUNItem(container::ProviderContainer& container, bool rightsAvailable)
    : ConfigRowHost(container, [&container, rightsAvailable](container::WidgetWatcher& watcher) {
        const bool on = watcher.watch(
            providers::patchClashConfigProvider.select([](const models::PatchClashConfig& patch) { return patch.tun.enable; }));
        std::function<void(bool)> changed;
        if (rightsAvailable || on) {
          changed = [&container](bool next) {
            container.read(providers::patchClashConfigProvider.notifier())->updateState([next](models::PatchClashConfig patch) {
              patch.tun.enable = next;
              return patch;
            });
          };
        }
        return ListItem::toggle(l10n::currentAppLocalizations().tun(), on, std::move(changed));
      }) {}

AutoSetSystemDnsItem::AutoSetSystemDnsItem(container::ProviderContainer& container)
    : ConfigToggleItem(container, networkFlagFields(&models::NetworkProps::autoSetSystemDns,
                                                    [](const l10n::AppLocalizations& texts) { return texts.autoSetSystemDns(); })) {}

BypassPrivateRouteItem::BypassPrivateRouteItem(container::ProviderContainer& container)
    : ConfigToggleItem(container, networkFlagFields(&models::NetworkProps::bypassPrivateRoute,
                                                    [](const l10n::AppLocalizations& texts) { return texts.bypassPrivateRoute(); })) {}

namespace detail {

NumberItem::NumberItem(container::ProviderContainer& container, Fields fields)
    : ConfigRowHost(container, [&container, fields = std::move(fields)](container::WidgetWatcher& watcher) -> ListItem* {
        if (!fields.select) return nullptr;
        const std::int64_t value = watcher.watch(providers::patchClashConfigProvider.select(fields.select));
        const auto& texts = l10n::currentAppLocalizations();
        const QString title = fields.title ? fields.title(texts) : QString();
        const std::int64_t minimum = fields.minimum;
        const std::int64_t maximum = fields.maximum;
        auto changed = [&container, update = fields.update, minimum, maximum](std::optional<QString> result) {
          const std::optional<std::int64_t> number = result ? parseNumberText(*result) : std::nullopt;
          if (!number || *number < minimum || *number > maximum || !update) return;
          container.read(providers::patchClashConfigProvider.notifier())->updateState([&](models::PatchClashConfig patch) {
            return update(std::move(patch), *number);
          });
        };
        return ListItem::input(
            title, texts.secondsCount(double(value)), title, QString::number(value), std::move(changed),
            {.suffixText = texts.seconds(),
             .resetValue = QString::number(fields.select(models::PatchClashConfig{})),
             .validator = [title, minimum, maximum](const QString& text) {
               return validateNumberInRange(text, title, minimum, maximum);
             },
             .maxLength = kMaxLength,
             .keyboardType = Qt::ImhDigitsOnly});
      }) {}

}  // namespace detail

}  // namespace korvel::screens
