#pragma once

// The exchanges that traffic inspection recorded, their bodies, and whether the export
// warning was shown. The list and a pending exchange fetch themselves again every 2 seconds
// until they are final.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/container/providers.h"
#include "platform/records/record.h"

namespace korvel::models {
struct MitmBody;
struct MitmExchange;
struct MitmExchangeList;
}  // namespace korvel::models

namespace korvel::common {
struct MitmBodyContent;
}

namespace korvel::core {
class CoreHandlerInterface;
}

namespace korvel::providers {

// Which body: the exchange, its content type ("" when it has none), and request or response.
struct MitmBodyKey {
  std::int64_t id = 0;
  std::string contentType;
  bool response = false;
  KORVEL_RECORD(MitmBodyKey, id, contentType, response)
};

// The export warning is given once per run of the application.
class MitmExportWarned : public container::Notifier<bool> {
 public:
  bool build() override { return false; }
  // Remembers that the user confirmed; true.
  bool markWarned();
};

// Converts bytes in a named character set to UTF-8 (lossy: unconvertible bytes become
// U+FFFD); nothing when it does not convert. The native library's by default; tests set
// their own.
using MitmCharsetTranscoder = std::function<QCoro::Task<std::optional<std::vector<std::uint8_t>>>(
    std::vector<std::uint8_t> bytes, std::string label, bool lossy)>;
extern MitmCharsetTranscoder mitmCharsetTranscoder;

// Auto, by the id of a tracked connection.
extern const container::FutureProviderFamily<models::MitmExchangeList, std::string> mitmExchangesProvider;
// Auto, by exchange id.
extern const container::FutureProviderFamily<std::optional<models::MitmExchange>, std::int64_t> mitmExchangeProvider;
// Auto.
extern const container::FutureProviderFamily<std::optional<common::MitmBodyContent>, MitmBodyKey> mitmBodyProvider;
// Kept; starts as false.
extern const container::NotifierProvider<MitmExportWarned> mitmExportWarnedProvider;

// The request or response body of the exchange; nothing at once while the exchange is
// pending or that side has no bytes.
QCoro::Task<std::optional<models::MitmBody>> fetchMitmBody(std::shared_ptr<core::CoreHandlerInterface> core,
                                                           models::MitmExchange exchange, bool response);

}  // namespace korvel::providers
