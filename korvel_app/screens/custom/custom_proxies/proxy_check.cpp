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
  // The stored proxies by name, two at most: the check needs only one of another id.
  struct Named {
    const CustomProxy* first = nullptr;
    const CustomProxy* second = nullptr;
  };
  std::unordered_map<std::string, Named> byName;
  byName.reserve(stored.size());
  for (const CustomProxy& proxy : stored) {
    Named& named = byName[proxy.name()];
    if (!named.first)
      named.first = &proxy;
    else if (!named.second && named.first->id != proxy.id)
      named.second = &proxy;
  }

  std::vector<std::vector<CustomIssue>> issues(proxies.size());
  std::vector<std::size_t> asked;
  asked.reserve(proxies.size());
  Json definitions = Json::array();
  auto& list = definitions.get_ref<Json::array_t&>();
  list.reserve(proxies.size());
  std::vector<CustomProxy> sameName;
  for (std::size_t i = 0; i < proxies.size(); ++i) {
    const CustomProxy& proxy = proxies[i];
    sameName.clear();
    if (const auto named = byName.find(proxy.name()); named != byName.end()) {
      const Named& found = named->second;
      if (found.first->id != proxy.id)
        sameName.push_back(*found.first);
      else if (found.second)
        sameName.push_back(*found.second);
    }
    const models::CustomIssues found = models::customProxyIssues(proxy, groupNames, sameName, std::nullopt);
    if (!found.empty()) {
      issues[i] = found.items();
      continue;
    }
    asked.push_back(i);
    list.push_back(definitionJson(proxy.definition));
  }

  if (!asked.empty()) {
    std::optional<std::string> failure;
    core::IssueMap rejected;
    try {
      rejected = co_await core.validateProxyList(std::move(definitions));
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
  for (auto& found : issues) out.emplace_back(std::move(found));
  co_return out;
}

}  // namespace korvel::screens::custom
