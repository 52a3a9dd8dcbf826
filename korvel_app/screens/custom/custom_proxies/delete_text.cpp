#include "korvel_app/screens/custom/custom_proxies/delete_text.h"

#include <QStringList>
#include <string>
#include <vector>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/database.h"
#include "platform/container/container.h"

namespace korvel::screens::custom {

QCoro::Task<QString> customProxiesDeleteText(container::ProviderContainer& container, std::set<std::int64_t> ids,
                                             QString defaultText) {
  std::vector<std::string> names;
  const auto proxies = container.read(providers::customProxiesProvider);
  if (const List<models::CustomProxy>* list = proxies.valueOrNull()) {
    for (const models::CustomProxy& proxy : *list)
      if (ids.contains(proxy.id)) names.push_back(proxy.name());
  }
  const Set<std::string> unique(std::move(names));
  if (unique.empty()) co_return defaultText;

  auto action = container.read(providers::profilesActionProvider.notifier());
  QCoro::Task<List<models::Profile>> asking = action->profilesReferencingNames(unique);
  const List<models::Profile> profiles = co_await std::move(asking);
  if (profiles.empty()) co_return defaultText;

  QStringList shownNames;
  for (const std::string& name : unique) shownNames << QString::fromStdString(name);
  QStringList labels;
  for (const models::Profile& profile : profiles) labels << QString::fromStdString(profile.displayLabel());
  co_return l10n::currentAppLocalizations().providerInUse(shownNames.join(QStringLiteral(", ")),
                                                          labels.join(QStringLiteral(", ")));
}

}  // namespace korvel::screens::custom
