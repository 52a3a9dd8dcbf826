#pragma once

#include <string>

namespace korvel::models {
struct ProxyGroup;
}  // namespace korvel::models

namespace korvel::common {

// The YAML text of a group's core entry (ProxyGroup::toConfigMap), as the group editor shows
// it in its text mode.
std::string proxyGroupYaml(const models::ProxyGroup& group);

}  // namespace korvel::common
