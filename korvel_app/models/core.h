#pragma once

// Arguments and results of the core calls.

#include <cstdint>
#include <string>

#include "platform/records/record.h"

namespace korvel::models {

struct ChangeProxyParams {
  std::string groupName;
  std::string proxyName;
  KORVEL_RECORD(ChangeProxyParams, groupName, proxyName)
};

struct ChangeProxyResult {
  std::string message;
  bool changed = false;
  KORVEL_RECORD(ChangeProxyResult, message, changed)
};

struct TestDelayParams {
  std::string proxyName;
  std::string testUrl;
  std::int64_t timeout = 0;
  KORVEL_RECORD(TestDelayParams, proxyName, testUrl, timeout)
};

struct CoreOptions {
  std::string testUrl;
  bool skipCertVerify = false;
  std::int64_t delayTestTimeout = 0;
  Constant<bool> mitmCapture;  // never set by any part of the system
  KORVEL_RECORD(CoreOptions, testUrl, skipCertVerify, delayTestTimeout, mitmCapture)
};

struct ProxiesData {
  Map<std::string, AnyValue> proxies;
  List<std::string> all;
  KORVEL_RECORD(ProxiesData, proxies, all)
};

struct RouteHit {
  std::string host;
  std::string proxy;
  std::string exit;
  KORVEL_RECORD(RouteHit, host, proxy, exit)
};

struct CheckRoutesParams {
  List<List<RouteHit>> routes;
  KORVEL_RECORD(CheckRoutesParams, routes)
};

}  // namespace korvel::models
