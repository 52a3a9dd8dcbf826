#pragma once

// States that the provider graph derives for views and background tasks.

#include <cstdint>
#include <optional>
#include <string>

#include "korvel_app/models/core.h"
#include "korvel_app/models/enums.h"
#include "platform/records/record.h"

namespace korvel::models {

// Test URL -> proxy name -> delay in milliseconds (absent while nothing is recorded).
using DelayMap = Map<std::string, Map<std::string, std::optional<std::int64_t>>>;
// Group name -> the member the user chose.
using SelectedMap = Map<std::string, std::string>;

// Wraps a selected part of a larger state (typically a collection) so that a selection
// compares it deeply and rebuilds only when the content changes.
template <class T>
struct SelectValue {
  using RecordTypeArgs = records::TypeList<T>;
  T value{};
  KORVEL_RECORD(SelectValue, value)
};

// Where a selection finally leads through nested groups: the proxy reached and the test
// URL of the last group passed on the way.
struct SelectedProxyState {
  std::string proxyName;
  bool group = false;
  std::optional<std::string> testUrl;
  KORVEL_RECORD(SelectedProxyState, proxyName, group, testUrl)
};

// The latency a proxy row shows: 0 while nothing is recorded.
struct DelayState {
  std::int64_t delay = 0;
  bool group = false;
  KORVEL_RECORD(DelayState, delay, group)
};

// Input of the background task that builds and orders the proxy groups.
struct ComputeGroupsState {
  ProxiesData proxiesData;
  ProxiesSortType sortType = ProxiesSortType::none;
  DelayMap delayMap;
  SelectedMap selectedMap;
  std::string defaultTestUrl;
  KORVEL_RECORD(ComputeGroupsState, proxiesData, sortType, delayMap, selectedMap, defaultTestUrl)
};

}  // namespace korvel::models
