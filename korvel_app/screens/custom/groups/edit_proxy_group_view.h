#pragma once

// The editor of one proxy group of a custom profile, shown in a nested form sheet over the group
// held by proxyGroupProvider of that sheet's scope, inside the profile's ProfileIdProvider. Every
// edit replaces that record; nothing is stored until Save, which checks the group against the
// profile (and its filters with the core) and stores it into the profile's groups.

#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/proxy_group.h"

class QWidget;

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens::custom {

// Opens the editor over `group`, or over a new selector group without a name, in a nested form
// sheet over the window of `from`. Ends when the sheet has closed.
QCoro::Task<> openProxyGroupEditor(QWidget* from, container::ProviderContainer& container, std::int64_t profileId,
                                   std::optional<models::ProxyGroup> group);

}  // namespace korvel::screens::custom
