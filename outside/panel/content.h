#pragma once

// The stand-in panel's published content: notices, the knowledge base, the share addresses and
// the application versions. All of it is the same for every account; only a notice's update
// time moves, when a test edits it.

#include <QtGlobal>
#include <map>
#include <vector>

#include "outside/panel/routes.h"

namespace korvel::outside::panel {

// The notices' update times, moved on as the panel's editor would.
class Notices {
 public:
  Notices();
  // Moves the notice's update time `seconds` on; false for an unknown id.
  bool edit(int id, qint64 seconds = 60);
  qint64 updatedAt(int id) const;

 private:
  std::map<int, qint64> _updatedAt;
};

// The content routes (rows of the server's table).
const std::vector<Route>& contentRoutes();

}  // namespace korvel::outside::panel
