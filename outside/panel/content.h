#pragma once

// The stand-in panel's published content: notices, the knowledge base, the share addresses and
// the application versions. All of it is fixed, the same for every account.

#include <vector>

#include "outside/panel/routes.h"

namespace korvel::outside::panel {

// The content routes (rows of the server's table).
const std::vector<Route>& contentRoutes();

}  // namespace korvel::outside::panel
