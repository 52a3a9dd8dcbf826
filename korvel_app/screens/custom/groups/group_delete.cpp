#include "korvel_app/screens/custom/groups/group_delete.h"

#include <QPointer>
#include <QStringList>
#include <string>
#include <vector>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/dialogs.h"
#include "platform/container/container.h"

namespace korvel::screens::custom {

QCoro::Task<QString> proxyGroupsDeleteText(container::ProviderContainer& container, std::int64_t profileId,
                                           std::set<std::int64_t> ids, QString defaultText) {
  auto action = container.read(providers::profilesActionProvider.notifier());
  QCoro::Task<List<std::string>> asking =
      action->referencedGroupNames(profileId, Set<std::int64_t>(std::vector<std::int64_t>(ids.begin(), ids.end())));
  const List<std::string> names = co_await std::move(asking);
  if (names.empty()) co_return defaultText;
  QStringList shown;
  for (const std::string& name : names) shown << QString::fromStdString(name);
  co_return l10n::currentAppLocalizations().proxyGroupInUse(shown.join(QStringLiteral(", ")));
}

QCoro::Task<bool> confirmAndDeleteProxyGroups(QWidget* context, container::ProviderContainer& container,
                                              std::int64_t profileId, std::set<std::int64_t> ids, QString defaultText) {
  const QPointer<QWidget> guard(context);
  QCoro::Task<QString> asking = proxyGroupsDeleteText(container, profileId, ids, std::move(defaultText));
  const QString question = co_await std::move(asking);
  if (!guard) co_return false;
  Dialogs::ConfirmOptions options;
  options.confirmText = l10n::currentAppLocalizations().delete_();
  options.destructive = true;
  QCoro::Task<std::optional<bool>> confirming =
      dialogs().showConfirm(question, std::move(options), Dialogs::contextOf(context));
  const std::optional<bool> confirmed = co_await std::move(confirming);
  if (!guard || confirmed != true) co_return false;
  container.read(providers::proxyGroupsProvider(profileId).notifier())
      ->deleteByIds(std::vector<std::int64_t>(ids.begin(), ids.end()));
  co_return true;
}

}  // namespace korvel::screens::custom
