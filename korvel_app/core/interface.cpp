#include "korvel_app/core/interface.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/common/print.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/common.h"
#include "korvel_app/models/core.h"
#include "platform/base/redact.h"
#include "platform/records/json.h"

namespace korvel::core {

namespace detail {

void throwEmptyResult(CoreMethod method) {
  throw CoreMethodException(CoreErrorCode::emptyResult,
                            "Core answered " + std::string(coreMethodWireName(method)) + " with nothing");
}

}  // namespace detail

namespace {

using common::commonPrint;
using models::CoreMethod;

// ---- converters ----

template <class T>
T cast(const CoreResult& result) {
  return records::decodeValue<T>(result.value().json());
}

AnyValue jsonObject(const CoreResult& result) {
  AnyValue value = result.value();
  if (!value->is_object()) records::detail::throwTypeError("Map", value.json());
  return value;
}

template <class R>
R record(const CoreResult& result) {
  return R::fromJson(result.value().json());
}

template <class R>
List<R> recordList(const CoreResult& result) {
  const AnyValue value = result.value();
  if (!value->is_array()) records::detail::throwTypeError("List", value.json());
  std::vector<R> out;
  out.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    const Json& element = value.json()[i];
    try {
      if (!element.is_object()) records::detail::throwTypeError("Map", element);
      out.push_back(R::fromJson(element));
    } catch (const records::DecodeError& e) {
      throw e.within("[" + std::to_string(i) + "]");
    }
  }
  return List<R>(std::move(out));
}

List<AnyValue> jsonListOf(const Json& value) {
  if (!value.is_array()) records::detail::throwTypeError("List", value);
  std::vector<AnyValue> out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_object()) {
      try {
        records::detail::throwTypeError("Map", value[i]);
      } catch (const records::DecodeError& e) {
        throw e.within("[" + std::to_string(i) + "]");
      }
    }
    out.emplace_back(value[i]);
  }
  return List<AnyValue>(std::move(out));
}

List<AnyValue> jsonList(const CoreResult& result) { return jsonListOf(result.value().json()); }

List<std::string> strings(const CoreResult& result) { return records::decodeValue<List<std::string>>(result.value().json()); }

// Elements that are no object with a number "index" and a text "message" are skipped; a later
// element of the same index replaces an earlier one.
IssueMap issues(const CoreResult& result) {
  const AnyValue value = result.value();
  if (!value->is_array()) records::detail::throwTypeError("List", value.json());
  IssueMap out;
  for (const Json& element : value.json()) {
    if (!element.is_object()) continue;
    auto index = element.find("index");
    auto message = element.find("message");
    if (index == element.end() || !index->is_number() || message == element.end() || !message->is_string()) continue;
    // The core's words about the proxy may quote its fields.
    out[records::decodeValue<std::int64_t>(*index)] = redactedText(message->get<std::string>());
  }
  return out;
}

template <class E>
E enumByName(const Json& object, const char* key) {
  const std::string name = records::decodeValue<std::string>(object.at(key));
  auto value = records::enumFromName<E>(name);
  if (!value) throw models::ArgumentError("name", "No enum value with that name", name);
  return *value;
}

AnyValue args(Json object) { return AnyValue(std::move(object)); }

Json listJson(const List<AnyValue>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(item.json());
  return out;
}

Json listJson(const List<std::string>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(item);
  return out;
}

QCoro::Task<> ignoreResult(QCoro::Task<CoreResult> call) { co_await std::move(call); }

QCoro::Task<> logFailure(CoreMethod method, QCoro::Task<CoreResult> call) {
  try {
    co_await std::move(call);
  } catch (...) {
    const auto error = std::current_exception();
    commonPrint().log(std::string(coreMethodWireName(method)) + " failed: " + describeError(error),
                      coreFailureLogLevel(error));
  }
}

template <class T>
QCoro::Task<List<T>> emptyList() {
  co_return List<T>();
}

QCoro::Task<IssueMap> noIssues() { co_return IssueMap(); }

}  // namespace

// ---- generic calls ----

QCoro::Task<> CoreHandlerInterface::invokeVoid(CoreMethod method, AnyValue arguments) {
  return ignoreResult(invoke(method, std::move(arguments)));
}

QCoro::Task<> CoreHandlerInterface::invokeLogged(CoreMethod method) { return logFailure(method, invoke(method)); }

CoreHandlerInterface::Duration CoreHandlerInterface::probeTimeout(std::int64_t timeoutMs, std::int64_t factor) {
  return std::chrono::milliseconds(timeoutMs * factor) + std::chrono::seconds(5);
}

// ---- typed operations ----

QCoro::Task<> CoreHandlerInterface::init(const models::InitParams& params) {
  return invokeVoid(CoreMethod::coreInit, args(params.toJson()));
}

QCoro::Task<bool> CoreHandlerInterface::isInitialized() {
  return invokeResult<bool>(CoreMethod::coreInitialized, cast<bool>);
}

QCoro::Task<> CoreHandlerInterface::requestGc() { return invokeVoid(CoreMethod::coreGc); }

QCoro::Task<models::CoreMemoryStats> CoreHandlerInterface::getCoreMemory() {
  return invokeResult<models::CoreMemoryStats>(CoreMethod::coreMemory, record<models::CoreMemoryStats>);
}

QCoro::Task<> CoreHandlerInterface::crash() { return invokeVoid(CoreMethod::coreCrash); }

QCoro::Task<> CoreHandlerInterface::setup(const models::SetupParams& params) {
  return invokeVoid(CoreMethod::configSetup, args(params.toJson()));
}

QCoro::Task<> CoreHandlerInterface::updateConfig(const models::UpdateParams& params) {
  return invokeVoid(CoreMethod::configUpdate, args(params.toJson()));
}

QCoro::Task<std::optional<std::string>> CoreHandlerInterface::validateConfig(const std::string& path) {
  // The core's reason may quote the document, secrets and all.
  return invokeOptional<std::string>(
      CoreMethod::configValidate, [](const CoreResult& result) { return redactedText(cast<std::string>(result)); },
      args({{"path", path}}));
}

QCoro::Task<std::string> CoreHandlerInterface::configDecrypt(const std::string& path, const std::string& ageSecretKey) {
  return invokeResult<std::string>(CoreMethod::configDecrypt, cast<std::string>,
                                   args({{"path", path}, {"age-secret-key", ageSecretKey}}));
}

QCoro::Task<AnyValue> CoreHandlerInterface::readConfig(const std::string& path) {
  return invokeResult<AnyValue>(CoreMethod::configRead, jsonObject, args({{"path", path}}));
}

QCoro::Task<models::ProfileBase> CoreHandlerInterface::getProfileBase(const std::string& path) {
  return invokeResult<models::ProfileBase>(CoreMethod::profileBase, record<models::ProfileBase>, args({{"path", path}}));
}

QCoro::Task<AnyValue> CoreHandlerInterface::getProfileOutbounds(const std::string& path) {
  return invokeResult<AnyValue>(CoreMethod::profileOutbounds, jsonObject, args({{"path", path}}));
}

QCoro::Task<std::string> CoreHandlerInterface::buildProfile(const models::SetupBase& base) {
  return invokeResult<std::string>(CoreMethod::profileBuild, cast<std::string>, args(base.toJson()));
}

QCoro::Task<> CoreHandlerInterface::clearProfileEffect(std::int64_t profileId) {
  return invokeVoid(CoreMethod::profileClearEffect, args({{"profile-id", profileId}}));
}

QCoro::Task<models::ProxiesData> CoreHandlerInterface::getProxiesData() {
  return invokeResult<models::ProxiesData>(CoreMethod::proxyList, record<models::ProxiesData>);
}

QCoro::Task<models::ChangeProxyResult> CoreHandlerInterface::changeProxy(const models::ChangeProxyParams& params) {
  return invokeResult<models::ChangeProxyResult>(CoreMethod::proxySelect, record<models::ChangeProxyResult>,
                                                 args(params.toJson()));
}

QCoro::Task<std::optional<AnyValue>> CoreHandlerInterface::getProxyDefinition(const std::string& name) {
  return invokeOptional<AnyValue>(CoreMethod::proxyDefinition, jsonObject, args({{"name", name}}));
}

QCoro::Task<models::Delay> CoreHandlerInterface::testDelay(const models::TestDelayParams& params) {
  return invokeResult<models::Delay>(CoreMethod::proxyTestDelay, record<models::Delay>, args(params.toJson()),
                                     kTestDelayTimeout);
}

QCoro::Task<IssueMap> CoreHandlerInterface::validateProxies(const List<AnyValue>& proxies) {
  return validateProxyList(listJson(proxies));
}

QCoro::Task<IssueMap> CoreHandlerInterface::validateProxyList(Json proxies) {
  if (proxies.empty()) return noIssues();
  Json request = Json::object();
  request["proxies"] = std::move(proxies);
  return invokeResult<IssueMap>(CoreMethod::proxyValidate, issues, args(std::move(request)));
}

QCoro::Task<List<AnyValue>> CoreHandlerInterface::proxyConvert(const std::string& path) {
  return invokeResult<List<AnyValue>>(CoreMethod::proxyConvert, jsonList, args({{"path", path}}));
}

QCoro::Task<List<std::string>> CoreHandlerInterface::encodeShareLinks(const List<AnyValue>& proxies) {
  if (proxies.empty()) return emptyList<std::string>();
  return invokeResult<List<std::string>>(CoreMethod::shareLinkEncode, strings, args({{"proxies", listJson(proxies)}}));
}

QCoro::Task<List<List<AnyValue>>> CoreHandlerInterface::decodeShareLinks(const List<std::string>& lines) {
  if (lines.empty()) return emptyList<List<AnyValue>>();
  return invokeResult<List<List<AnyValue>>>(
      CoreMethod::shareLinkDecode,
      [](const CoreResult& result) {
        const AnyValue value = result.value();
        if (!value->is_array()) records::detail::throwTypeError("List", value.json());
        std::vector<List<AnyValue>> out;
        out.reserve(value->size());
        for (const Json& line : value.json()) out.push_back(jsonListOf(line));
        return List<List<AnyValue>>(std::move(out));
      },
      args({{"lines", listJson(lines)}}));
}

QCoro::Task<IssueMap> CoreHandlerInterface::validateFilters(const List<std::string>& filters) {
  return invokeResult<IssueMap>(CoreMethod::filterValidate, issues, args({{"filters", listJson(filters)}}));
}

QCoro::Task<List<models::ExternalProvider>> CoreHandlerInterface::getExternalProviders() {
  return invokeResult<List<models::ExternalProvider>>(CoreMethod::providerList, recordList<models::ExternalProvider>);
}

QCoro::Task<std::optional<models::ExternalProvider>> CoreHandlerInterface::getExternalProvider(const std::string& name) {
  return invokeOptional<models::ExternalProvider>(CoreMethod::providerGet, record<models::ExternalProvider>,
                                                  args({{"name", name}}));
}

QCoro::Task<> CoreHandlerInterface::updateExternalProvider(const std::string& name) {
  return invokeVoid(CoreMethod::providerUpdate, args({{"name", name}}));
}

QCoro::Task<> CoreHandlerInterface::sideLoadExternalProvider(const std::string& name, const std::string& data) {
  return invokeVoid(CoreMethod::providerSideLoad, args({{"name", name}, {"data", data}}));
}

QCoro::Task<std::string> CoreHandlerInterface::dumpRuleSet(const std::string& path) {
  return invokeResult<std::string>(CoreMethod::ruleSetDump, cast<std::string>, args({{"path", path}}));
}

QCoro::Task<CoreHandlerInterface::RuleSetKind> CoreHandlerInterface::compileRuleSet(
    const std::string& name, const std::optional<std::string>& url) {
  return invokeResult<RuleSetKind>(
      CoreMethod::ruleSetCompile,
      [](const CoreResult& result) {
        const AnyValue value = jsonObject(result);
        return RuleSetKind{enumByName<models::RuleProviderBehavior>(value.json(), "behavior"),
                           enumByName<models::RuleProviderFormat>(value.json(), "format")};
      },
      args({{"name", name}, {"url", url.value_or(std::string())}}));
}

QCoro::Task<> CoreHandlerInterface::updateGeoData(const std::string& type) {
  return invokeVoid(CoreMethod::geoUpdate, args({{"type", type}}));
}

QCoro::Task<models::Traffic> CoreHandlerInterface::getCurrentTraffic(bool onlyProxy) {
  return invokeResult<models::Traffic>(CoreMethod::trafficCurrent, record<models::Traffic>,
                                       args({{"only-proxy", onlyProxy}}));
}

QCoro::Task<models::Traffic> CoreHandlerInterface::getTotalTraffic(bool onlyProxy) {
  return invokeResult<models::Traffic>(CoreMethod::trafficTotal, record<models::Traffic>,
                                       args({{"only-proxy", onlyProxy}}));
}

QCoro::Task<> CoreHandlerInterface::resetTraffic() { return invokeLogged(CoreMethod::trafficReset); }

QCoro::Task<List<models::TrackerInfo>> CoreHandlerInterface::listConnections() {
  return invokeResult<List<models::TrackerInfo>>(CoreMethod::connectionList, [](const CoreResult& result) {
    // A spilled list arrives decoded already.
    if (const auto* connections = result.connections()) return *connections;
    return models::trackerInfosOf(result.value().json());
  });
}

QCoro::Task<std::int64_t> CoreHandlerInterface::countConnections() {
  return invokeResult<std::int64_t>(CoreMethod::connectionCount, cast<std::int64_t>);
}

QCoro::Task<> CoreHandlerInterface::closeConnection(const std::string& id) {
  return invokeVoid(CoreMethod::connectionClose, args({{"id", id}}));
}

QCoro::Task<> CoreHandlerInterface::closeConnections() { return invokeVoid(CoreMethod::connectionCloseAll); }
QCoro::Task<> CoreHandlerInterface::resetConnections() { return invokeVoid(CoreMethod::connectionReset); }
QCoro::Task<> CoreHandlerInterface::clearDnsCache() { return invokeVoid(CoreMethod::dnsClearCache); }
QCoro::Task<> CoreHandlerInterface::notifyNetworkChanged() { return invokeVoid(CoreMethod::networkChanged); }
QCoro::Task<> CoreHandlerInterface::startLog() { return invokeLogged(CoreMethod::logStart); }
QCoro::Task<> CoreHandlerInterface::stopLog() { return invokeLogged(CoreMethod::logStop); }
QCoro::Task<> CoreHandlerInterface::startListener() { return invokeVoid(CoreMethod::listenerStart); }
QCoro::Task<> CoreHandlerInterface::stopListener() { return invokeVoid(CoreMethod::listenerStop); }

QCoro::Task<models::RouteSnapshot> CoreHandlerInterface::watchRoute(bool watch) {
  return invokeResult<models::RouteSnapshot>(CoreMethod::routeWatch, record<models::RouteSnapshot>,
                                             args({{"watch", watch}}));
}

QCoro::Task<models::RouteCheck> CoreHandlerInterface::checkRoutes(const models::CheckRoutesParams& params) {
  return invokeResult<models::RouteCheck>(CoreMethod::routeCheck, record<models::RouteCheck>, args(params.toJson()),
                                          kCheckRoutesTimeout);
}

QCoro::Task<models::OutboundIpResult> CoreHandlerInterface::probeOutbound(const models::OutboundIpParams& params) {
  return invokeResult<models::OutboundIpResult>(CoreMethod::probeOutboundIp, record<models::OutboundIpResult>,
                                                args(params.toJson()), probeTimeout(params.timeout, 2));
}

QCoro::Task<List<models::ServiceCheckItem>> CoreHandlerInterface::probeServices(
    const models::ServiceCheckParams& params) {
  return invokeResult<List<models::ServiceCheckItem>>(CoreMethod::probeServices, recordList<models::ServiceCheckItem>,
                                                      args(params.toJson()), probeTimeout(params.timeout, 6));
}

QCoro::Task<models::MitmExchangeList> CoreHandlerInterface::getMitmExchanges(const std::string& connectionId) {
  return invokeResult<models::MitmExchangeList>(CoreMethod::mitmExchanges, record<models::MitmExchangeList>,
                                                args({{"id", connectionId}}));
}

QCoro::Task<std::optional<models::MitmExchange>> CoreHandlerInterface::getMitmExchange(std::int64_t id) {
  return invokeOptional<models::MitmExchange>(CoreMethod::mitmExchange, record<models::MitmExchange>,
                                              args({{"id", id}}));
}

QCoro::Task<std::optional<models::MitmBody>> CoreHandlerInterface::getMitmBody(std::int64_t id, bool response) {
  return invokeOptional<models::MitmBody>(CoreMethod::mitmBody, record<models::MitmBody>,
                                          args({{"id", id}, {"response", response}}));
}

}  // namespace korvel::core
