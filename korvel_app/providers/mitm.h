#pragma once

// The exchanges that traffic inspection recorded, their bodies, and whether the export
// warning was shown. Defined with the inspection views' providers.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/container/providers.h"

namespace korvel::models {
struct MitmExchange;
struct MitmExchangeList;
}  // namespace korvel::models

namespace korvel::providers {

struct MitmBodyContent;
// Which body: the exchange, its content type ("" when it has none), and request or response.
struct MitmBodyKey;
class MitmExportWarned;

// Auto, by the id of a tracked connection.
extern const container::FutureProviderFamily<models::MitmExchangeList, std::string> mitmExchangesProvider;
// Auto, by exchange id.
extern const container::FutureProviderFamily<std::optional<models::MitmExchange>, std::int64_t> mitmExchangeProvider;
// Auto.
extern const container::FutureProviderFamily<std::optional<MitmBodyContent>, MitmBodyKey> mitmBodyProvider;
// Kept; starts as false.
extern const container::NotifierProvider<MitmExportWarned> mitmExportWarnedProvider;

}  // namespace korvel::providers
