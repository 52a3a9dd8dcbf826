#include "panelkit/src/panels/xboard/apis/xboard_app_version_api.h"

#include <QString>
#include <QUrlQuery>
#include <cmath>

#include "panelkit/src/core/exceptions/error_guard.h"
#include "panelkit/src/core/exceptions/exceptions.h"

namespace korvel::panelkit {

namespace {

std::string versionPath(const std::string& abi, std::int64_t current, const std::optional<std::string>& format,
                        const std::string& platform) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("platform"), QString::fromStdString(platform));
  query.addQueryItem(QStringLiteral("abi"), QString::fromStdString(abi));
  query.addQueryItem(QStringLiteral("current"), QString::number(current));
  if (format) query.addQueryItem(QStringLiteral("format"), QString::fromStdString(*format));
  return "/api/v1/guest/app/version?" + query.toString(QUrl::FullyEncoded).toStdString();
}

bool hasValidVersionCode(const Json& version) {
  const auto code = version.find("version_code");
  if (code == version.end() || !code->is_number()) return false;
  if (code->is_number_unsigned()) return true;
  if (code->is_number_integer()) return code->get<std::int64_t>() >= 0;
  const double value = code->get<double>();
  return std::isfinite(value) && value >= 0 && std::trunc(value) == value;
}

}  // namespace

QCoro::Task<std::optional<Json>> XBoardAppVersionApi::fetchLatestVersion(std::string abi, std::int64_t current,
                                                                         std::optional<std::string> format,
                                                                         std::string platform, ValidityScope scope) {
  try {
    const std::string path = versionPath(abi, current, format, platform);
    const Json answer = co_await _http->getRequest(path, {}, std::move(scope));
    if (const auto success = answer.find("success"); success != answer.end() && *success != Json(true)) {
      throw ApiException("版本检查返回失败状态");
    }
    if (const auto status = answer.find("status"); status != answer.end() && *status != Json("success")) {
      throw ApiException("版本检查返回失败状态");
    }
    const auto data = answer.find("data");
    if (data == answer.end()) throw ApiException("版本响应缺少data字段");
    Json version = *data;
    // A panel body without an envelope arrives whole under "data": the version is one deeper.
    if (version.is_object() && version.contains("data") && !version.contains("version_code")) {
      version = Json(version["data"]);
    }
    if (version.is_null()) co_return std::nullopt;
    if (!version.is_object()) throw ApiException("版本响应data类型无效");
    if (!hasValidVersionCode(version)) throw ApiException("版本响应缺少有效的version_code");
    co_return version;
  } catch (...) {
    rethrowWithPrefix("获取版本更新失败: ");
  }
}

}  // namespace korvel::panelkit
