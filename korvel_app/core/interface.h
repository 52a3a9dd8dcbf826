#pragma once

// The core's operations as the rest of the application calls them: five generic forms of a
// call and one typed operation per method, each with its arguments, result and time-out.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

#include "korvel_app/core/method.h"
#include "platform/async/clock.h"
#include "platform/records/any_value.h"
#include "platform/records/collections.h"

namespace korvel::models {
struct ChangeProxyParams;
struct ChangeProxyResult;
struct CheckRoutesParams;
struct CoreMemoryStats;
struct Delay;
struct ExternalProvider;
struct InitParams;
struct MitmBody;
struct MitmExchange;
struct MitmExchangeList;
struct OutboundIpParams;
struct OutboundIpResult;
struct ProfileBase;
struct ProxiesData;
struct RouteCheck;
struct RouteSnapshot;
struct ServiceCheckItem;
struct ServiceCheckParams;
struct SetupBase;
struct SetupParams;
struct TestDelayParams;
struct UpdateParams;
}  // namespace korvel::models

namespace korvel::core {

// Turns a call's result into what an operation hands back; a value of the wrong shape is a
// decoding or argument error.
template <class T>
using ResultConverter = std::function<T(const CoreResult&)>;

// Index of an entry to the core's complaint about it.
using IssueMap = std::map<std::int64_t, std::string>;

namespace detail {
[[noreturn]] void throwEmptyResult(CoreMethod method);

template <class T>
QCoro::Task<T> requiredResult(CoreMethod method, QCoro::Task<CoreResult> call, ResultConverter<T> convert) {
  CoreResult result = co_await std::move(call);
  if (result.isNull()) throwEmptyResult(method);
  co_return convert(result);
}

template <class T>
QCoro::Task<std::optional<T>> optionalResult(QCoro::Task<CoreResult> call, ResultConverter<T> convert) {
  CoreResult result = co_await std::move(call);
  if (result.isNull()) co_return std::nullopt;
  co_return convert(result);
}
}  // namespace detail

// What the application holds when it wants the core. Implementations provide invoke(); every
// other call form and operation goes through it. The handler outlives the calls it starts.
class CoreHandlerInterface {
 public:
  using Duration = async::Clock::Duration;
  using RuleSetKind = std::pair<models::RuleProviderBehavior, models::RuleProviderFormat>;

  static constexpr Duration kTestDelayTimeout = std::chrono::seconds(30);
  static constexpr Duration kCheckRoutesTimeout = std::chrono::milliseconds(10'000 * 2) + std::chrono::seconds(5);

  virtual ~CoreHandlerInterface() = default;

  // The raw result (null when none); failures of the call propagate.
  virtual QCoro::Task<CoreResult> invoke(CoreMethod method, AnyValue arguments = {},
                                         std::optional<Duration> timeout = std::nullopt) = 0;

  // The converted result; a null result fails with CoreMethodException emptyResult.
  template <class T>
  QCoro::Task<T> invokeResult(CoreMethod method, ResultConverter<T> convert, AnyValue arguments = {},
                              std::optional<Duration> timeout = std::nullopt) {
    return detail::requiredResult<T>(method, invoke(method, std::move(arguments), timeout), std::move(convert));
  }
  // The converted result, or nothing for a null result (the converter is not called).
  template <class T>
  QCoro::Task<std::optional<T>> invokeOptional(CoreMethod method, ResultConverter<T> convert, AnyValue arguments = {}) {
    return detail::optionalResult<T>(invoke(method, std::move(arguments)), std::move(convert));
  }
  // The result is ignored; the default time-out applies.
  QCoro::Task<> invokeVoid(CoreMethod method, AnyValue arguments = {});
  // Never fails: a failure is logged as "<wire name> failed: <error>".
  QCoro::Task<> invokeLogged(CoreMethod method);

  // A probe's own time-out in milliseconds times `factor`, plus 5 s.
  static Duration probeTimeout(std::int64_t timeoutMs, std::int64_t factor = 2);

  // ---- typed operations, in method order ----

  QCoro::Task<> init(const models::InitParams& params);
  QCoro::Task<bool> isInitialized();
  QCoro::Task<> requestGc();
  QCoro::Task<models::CoreMemoryStats> getCoreMemory();
  QCoro::Task<> crash();
  QCoro::Task<> setup(const models::SetupParams& params);
  QCoro::Task<> updateConfig(const models::UpdateParams& params);
  // The core's complaint about the file, or nothing when it is valid.
  QCoro::Task<std::optional<std::string>> validateConfig(const std::string& path);
  QCoro::Task<std::string> configDecrypt(const std::string& path, const std::string& ageSecretKey);
  QCoro::Task<AnyValue> readConfig(const std::string& path);
  QCoro::Task<models::ProfileBase> getProfileBase(const std::string& path);
  QCoro::Task<AnyValue> getProfileOutbounds(const std::string& path);
  // The path of a spill file holding the built configuration; read it with readSpilledText.
  QCoro::Task<std::string> buildProfile(const models::SetupBase& base);
  QCoro::Task<> clearProfileEffect(std::int64_t profileId);
  QCoro::Task<models::ProxiesData> getProxiesData();
  QCoro::Task<models::ChangeProxyResult> changeProxy(const models::ChangeProxyParams& params);
  QCoro::Task<std::optional<AnyValue>> getProxyDefinition(const std::string& name);
  QCoro::Task<models::Delay> testDelay(const models::TestDelayParams& params);
  QCoro::Task<IssueMap> validateProxies(const List<AnyValue>& proxies);
  // The same for definitions already gathered in one JSON list, which moves into the request.
  QCoro::Task<IssueMap> validateProxyList(Json proxies);
  QCoro::Task<List<AnyValue>> proxyConvert(const std::string& path);
  // An empty list gives an empty list without a call.
  QCoro::Task<List<std::string>> encodeShareLinks(const List<AnyValue>& proxies);
  QCoro::Task<List<List<AnyValue>>> decodeShareLinks(const List<std::string>& lines);
  QCoro::Task<IssueMap> validateFilters(const List<std::string>& filters);
  QCoro::Task<List<models::ExternalProvider>> getExternalProviders();
  QCoro::Task<std::optional<models::ExternalProvider>> getExternalProvider(const std::string& name);
  QCoro::Task<> updateExternalProvider(const std::string& name);
  QCoro::Task<> sideLoadExternalProvider(const std::string& name, const std::string& data);
  QCoro::Task<std::string> dumpRuleSet(const std::string& path);
  QCoro::Task<RuleSetKind> compileRuleSet(const std::string& name, const std::optional<std::string>& url);
  QCoro::Task<> updateGeoData(const std::string& type);
  QCoro::Task<models::Traffic> getCurrentTraffic(bool onlyProxy);
  QCoro::Task<models::Traffic> getTotalTraffic(bool onlyProxy);
  QCoro::Task<> resetTraffic();
  QCoro::Task<List<models::TrackerInfo>> listConnections();
  QCoro::Task<std::int64_t> countConnections();
  QCoro::Task<> closeConnection(const std::string& id);
  QCoro::Task<> closeConnections();
  QCoro::Task<> resetConnections();
  QCoro::Task<> clearDnsCache();
  QCoro::Task<> notifyNetworkChanged();
  QCoro::Task<> startLog();
  QCoro::Task<> stopLog();
  QCoro::Task<> startListener();
  QCoro::Task<> stopListener();
  QCoro::Task<models::RouteSnapshot> watchRoute(bool watch);
  QCoro::Task<models::RouteCheck> checkRoutes(const models::CheckRoutesParams& params);
  QCoro::Task<models::OutboundIpResult> probeOutbound(const models::OutboundIpParams& params);
  QCoro::Task<List<models::ServiceCheckItem>> probeServices(const models::ServiceCheckParams& params);
  // The exchanges captured on a tracked connection.
  QCoro::Task<models::MitmExchangeList> getMitmExchanges(const std::string& connectionId);
  // Nothing when the core no longer keeps the exchange.
  QCoro::Task<std::optional<models::MitmExchange>> getMitmExchange(std::int64_t id);
  // The request or response body; nothing when there is none.
  QCoro::Task<std::optional<models::MitmBody>> getMitmBody(std::int64_t id, bool response);
};

}  // namespace korvel::core
