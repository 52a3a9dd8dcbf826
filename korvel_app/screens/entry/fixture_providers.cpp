// The external providers section as the profile detail sheet shows it: a subscription with its
// usage and expiry, a large rule provider, one that is updating and a local file with one proxy.

#include <chrono>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/proxies/providers.h"

namespace korvel::screens::entry {

namespace {

models::ExternalProvider entryProvider(std::string name, std::string type, std::int64_t count, std::string vehicle,
                                       std::chrono::minutes updatedAgo) {
  return {.name = std::move(name),
          .type = std::move(type),
          .count = count,
          .vehicleType = std::move(vehicle),
          .updateAt = DateTime::now().add(-std::chrono::duration_cast<std::chrono::microseconds>(updatedAgo))};
}

}  // namespace

QWidget* makeExternalProvidersPage(container::ProviderContainer& container) {
  using namespace std::chrono_literals;
  models::ExternalProvider subscription = entryProvider("Airport subscription", "Proxy", 86, "HTTP", 42min);
  subscription.subscriptionInfo = models::SubscriptionInfo{
      .upload = 3'221'225'472, .download = 18'253'611'008, .total = 107'374'182'400, .expire = 1'893'456'000};
  models::ExternalProvider updating = entryProvider("Backup nodes", "Proxy", 12, "HTTP", 180min);
  auto* sliver = new ExternalProvidersSliver(container);
  sliver->setProviders(List<models::ExternalProvider>({
      subscription,
      entryProvider("Ad blocking rules", "Rule", 125'400, "HTTP", 3 * 24 * 60min),
      updating,
      entryProvider("Home servers", "Proxy", 1, "File", 20min),
  }));
  container.read(providers::updatingKeysProvider.notifier())->begin(updating.updatingKey(), models::UpdatingScope::core);
  return new BaseScaffold(l10n::currentAppLocalizations().profile(), makeSettingsSectionBody({sliver}));
}

}  // namespace korvel::screens::entry
