#include "korvel_app/screens/custom/custom_proxies/proxy_check.h"

#include <exception>
#include <string>
#include <unordered_map>
#include <utility>

#include "korvel_app/core/interface.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "platform/base/describe_error.h"

namespace korvel::screens::custom {

using models::CustomIssue;
using models::CustomProxy;

QCoro::Task<std::vector<models::CustomIssues>> checkCustomProxies(core::CoreHandlerInterface& core,
                                                                  std::vector<CustomProxy> proxies,
                                                                  Set<std::string> groupNames,
                                                                  std::vector<CustomProxy> stored) {
  // Stored proxies by name, so that a name check does not walk the whole list.
  std::unordered_map<std::string, std::vector<CustomProxy>> byName;
  for (const CustomProxy& proxy : stored) byName[proxy.name()].push_back(proxy);
  static const std::vector<CustomProxy> kNone;

  std::vector<std::vector<CustomIssue>> issues(proxies.size());
  std::vector<std::size_t> asked;
  std::vector<AnyValue> definitions;
  for (std::size_t i = 0; i < proxies.size(); ++i) {
    const auto same = byName.find(proxies[i].name());
    const models::CustomIssues found =
        models::customProxyIssues(proxies[i], groupNames, same == byName.end() ? kNone : same->second, std::nullopt);
    issues[i] = found.items();
    if (!found.empty()) continue;
    asked.push_back(i);
    definitions.emplace_back(definitionJson(proxies[i].definition));
  }

  if (!asked.empty()) {
    std::optional<std::string> failure;
    core::IssueMap rejected;
    try {
      rejected = co_await core.validateProxies(List<AnyValue>(std::move(definitions)));
    } catch (...) {
      failure = describeError(std::current_exception());
    }
    for (std::size_t n = 0; n < asked.size(); ++n) {
      std::optional<std::string> message = failure;
      if (!message)
        if (const auto it = rejected.find(std::int64_t(n)); it != rejected.end()) message = it->second;
      if (message) issues[asked[n]].emplace_back(models::CoreRejectedIssue{.message = *message});
    }
  }

  std::vector<models::CustomIssues> out;
  out.reserve(issues.size());
  for (auto& list : issues) out.emplace_back(std::move(list));
  co_return out;
}

}  // namespace korvel::screens::custom
