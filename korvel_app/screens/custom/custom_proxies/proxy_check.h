#pragma once

// The save check of custom proxies: their name issues against the groups and the stored
// proxies, then, for those without one, what the core refuses, asked in one call.

#include <qcoro/qcorotask.h>

#include <vector>

#include "korvel_app/models/custom_issue.h"
#include "korvel_app/models/profile.h"

namespace korvel::core {
class CoreHandlerInterface;
}

namespace korvel::screens::custom {

// The issues of each proxy, in order. A failing core call gives every proxy it asked about a
// CoreRejectedIssue with the failure's text. The arguments are read before it returns.
QCoro::Task<std::vector<models::CustomIssues>> checkCustomProxies(core::CoreHandlerInterface& core,
                                                                  const std::vector<models::CustomProxy>& proxies,
                                                                  const Set<std::string>& groupNames,
                                                                  const std::vector<models::CustomProxy>& stored);

}  // namespace korvel::screens::custom
