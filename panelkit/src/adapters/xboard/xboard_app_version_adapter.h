#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/api/models/app_update_model.h"
#include "panelkit/src/panels/xboard/apis/xboard_app_version_api.h"

namespace korvel::panelkit {

class ApiFactory;

class XBoardAppVersionAdapter {
 public:
  explicit XBoardAppVersionAdapter(const ApiFactory& factory);

  // The offered build; nothing when the panel publishes none. A version object of the wrong
  // kinds fails with records::DecodeError.
  QCoro::Task<std::optional<AppUpdateModel>> fetchLatest(std::string abi, std::int64_t current, std::string platform,
                                                         std::optional<std::string> format = std::nullopt,
                                                         ValidityScope scope = {});

 private:
  XBoardAppVersionApi _api;
};

}  // namespace korvel::panelkit
