#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/http_service.h"

namespace korvel::panelkit {

class XBoardAppVersionApi {
 public:
  explicit XBoardAppVersionApi(HttpService& http) : _http(&http) {}

  // GET /api/v1/guest/app/version?platform=…&abi=…&current=…[&format=…] (replayable): the
  // version object, stepping into the panel's nested "data"; nothing when none is published.
  // Fails with ApiException for a failure status, no "data", a "data" that is no object or a
  // "version_code" that is not a whole number of at least 0.
  QCoro::Task<std::optional<Json>> fetchLatestVersion(std::string abi, std::int64_t current,
                                                      std::optional<std::string> format, std::string platform,
                                                      ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
