#pragma once

// The question asked before custom proxies are deleted: it names the profiles that still use
// them.

#include <QString>
#include <cstdint>
#include <set>

#include <qcoro/qcorotask.h>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens::custom {

// `providerInUse` with the names of the proxies and the custom profiles referencing them, or
// `defaultText` when none does.
QCoro::Task<QString> customProxiesDeleteText(container::ProviderContainer& container, std::set<std::int64_t> ids,
                                             QString defaultText);

}  // namespace korvel::screens::custom
