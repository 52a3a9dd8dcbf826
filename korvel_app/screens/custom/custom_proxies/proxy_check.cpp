#include "korvel_app/screens/custom/custom_proxies/proxy_check.h"

#include <deque>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "korvel_app/core/interface.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "platform/base/describe_error.h"

namespace korvel::screens::custom {

using models::CustomIssue;
using models::CustomProxy;

namespace {

// What the check found before asking the core, and what it asks.
struct NameCheck {
  std::vector<std::vector<CustomIssue>> issues;
  std::vector<std::size_t> asked;  // the proxies the core is asked about, in the request's order
  Json definitions = Json::array();
};

// A proxy's name as the check compares it: a view of the text itself when it is one, as it
// nearly always is, else its text form kept in `spare`.
std::string_view nameOf(const CustomProxy& proxy, std::deque<std::string>& spare) {
  static const std::string kName = "name";
  if (const AnyValue* value = proxy.definition.find(kName); value && value->json().is_string())
    return value->json().get_ref<const std::string&>();
  return spare.emplace_back(proxy.name());
}

NameCheck checkNames(const std::vector<CustomProxy>& proxies, const Set<std::string>& groupNames,
                     const std::vector<CustomProxy>& stored) {
  std::deque<std::string> spare;
  // The stored proxies by name, two at most: the check needs only one of another id.
  struct Named {
    const CustomProxy* first = nullptr;
    const CustomProxy* second = nullptr;
  };
  std::unordered_map<std::string_view, Named> byName;
  byName.reserve(stored.size());
  for (const CustomProxy& proxy : stored) {
    Named& named = byName[nameOf(proxy, spare)];
    if (!named.first)
      named.first = &proxy;
    else if (!named.second && named.first->id != proxy.id)
      named.second = &proxy;
  }

  NameCheck check;
  check.issues.resize(proxies.size());
  check.asked.reserve(proxies.size());
  auto& list = check.definitions.get_ref<Json::array_t&>();
  list.reserve(proxies.size());
  std::vector<CustomProxy> sameName;
  for (std::size_t i = 0; i < proxies.size(); ++i) {
    const CustomProxy& proxy = proxies[i];
    const std::string_view name = nameOf(proxy, spare);
    sameName.clear();
    if (const auto named = byName.find(name); named != byName.end()) {
      const Named& found = named->second;
      if (found.first->id != proxy.id)
        sameName.push_back(*found.first);
      else if (found.second)
        sameName.push_back(*found.second);
    }
    models::CustomIssues found =
        models::customProxyIssues(proxy, std::string(name), groupNames, sameName, std::nullopt);
    if (!found.empty()) {
      check.issues[i] = found.items();
      continue;
    }
    check.asked.push_back(i);
    list.push_back(definitionJson(proxy.definition));
  }
  return check;
}

QCoro::Task<std::vector<models::CustomIssues>> askCore(core::CoreHandlerInterface& core, NameCheck check) {
  if (!check.asked.empty()) {
    std::optional<std::string> failure;
    core::IssueMap rejected;
    try {
      rejected = co_await core.validateProxyList(std::move(check.definitions));
    } catch (...) {
      failure = describeError(std::current_exception());
    }
    for (std::size_t n = 0; n < check.asked.size(); ++n) {
      std::optional<std::string> message = failure;
      if (!message)
        if (const auto it = rejected.find(std::int64_t(n)); it != rejected.end()) message = it->second;
      if (message) check.issues[check.asked[n]].emplace_back(models::CoreRejectedIssue{.message = *message});
    }
  }
  std::vector<models::CustomIssues> out;
  out.reserve(check.issues.size());
  for (auto& found : check.issues) out.emplace_back(std::move(found));
  co_return out;
}

}  // namespace

// Not a coroutine itself: the names are checked, and the arguments read, before it returns.
QCoro::Task<std::vector<models::CustomIssues>> checkCustomProxies(core::CoreHandlerInterface& core,
                                                                  const std::vector<CustomProxy>& proxies,
                                                                  const Set<std::string>& groupNames,
                                                                  const std::vector<CustomProxy>& stored) {
  return askCore(core, checkNames(proxies, groupNames, stored));
}

}  // namespace korvel::screens::custom
