#pragma once

// Where the About and developer pages reach the application update.

#include <qcoro/qcorotask.h>

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens::detail {

// The user-started check: nothing while one runs; else the check and its offer.
QCoro::Task<> startUpdateCheck(container::ProviderContainer& container);
// The developer page's download of the latest release, newer or not: nothing while a check
// runs, where this build installs no release file, or while a download runs or waits.
QCoro::Task<> startUpdateDownloadTest(container::ProviderContainer& container);

}  // namespace korvel::screens::detail
