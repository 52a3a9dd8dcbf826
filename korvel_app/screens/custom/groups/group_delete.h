#pragma once

// Deleting proxy groups of a custom profile: the question names the groups the profile still
// refers to, and the groups go only once the user confirmed it.

#include <qcoro/qcorotask.h>

#include <QString>
#include <cstdint>
#include <set>

class QWidget;

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens::custom {

// `proxyGroupInUse` with the names of those of `ids` that the profile still refers to (in its
// rules, other groups' members, dialer links, DNS or NTP), or `defaultText` when it refers to none.
QCoro::Task<QString> proxyGroupsDeleteText(container::ProviderContainer& container, std::int64_t profileId,
                                           std::set<std::int64_t> ids, QString defaultText);

// Asks that question (destructive, "Delete", no title) and, once confirmed while `context` is
// shown, deletes the groups from the profile's groups. True when they were deleted.
QCoro::Task<bool> confirmAndDeleteProxyGroups(QWidget* context, container::ProviderContainer& container,
                                              std::int64_t profileId, std::set<std::int64_t> ids, QString defaultText);

}  // namespace korvel::screens::custom
