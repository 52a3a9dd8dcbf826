#include "panelkit/src/adapters/xboard/xboard_app_version_adapter.h"

#include "panelkit/src/core/factory/api_factory.h"

namespace korvel::panelkit {

XBoardAppVersionAdapter::XBoardAppVersionAdapter(const ApiFactory& factory) : _api(factory.httpService()) {}

QCoro::Task<std::optional<AppUpdateModel>> XBoardAppVersionAdapter::fetchLatest(std::string abi, std::int64_t current,
                                                                                std::string platform,
                                                                                std::optional<std::string> format,
                                                                                ValidityScope scope) {
  const std::optional<Json> version =
      co_await _api.fetchLatestVersion(std::move(abi), current, std::move(format), std::move(platform), std::move(scope));
  if (!version) co_return std::nullopt;
  co_return AppUpdateModel::fromJson(*version);
}

}  // namespace korvel::panelkit
