#include "korvel_app/screens/settings/about/update_entry.h"

namespace korvel::screens::detail {

QCoro::Task<> startUpdateCheck(container::ProviderContainer&) { co_return; }

QCoro::Task<> startUpdateDownloadTest(container::ProviderContainer&) { co_return; }

}  // namespace korvel::screens::detail
