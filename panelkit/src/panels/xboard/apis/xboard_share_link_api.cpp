#include "panelkit/src/panels/xboard/apis/xboard_share_link_api.h"

#include "panelkit/src/core/exceptions/error_guard.h"

namespace korvel::panelkit {

namespace {

// The value under `key`; null when absent.
Json valueAt(const Json& map, const char* key) {
  const auto found = map.find(key);
  return found == map.end() ? Json() : *found;
}

}  // namespace

QCoro::Task<std::optional<Json>> XBoardShareLinkApi::fetchShareLink(ValidityScope scope) {
  try {
    const Json answer = co_await _http->getRequest("/api/v1/guest/share/url", {}, std::move(scope));
    Json settings = valueAt(answer, "data");
    // A panel body without an envelope arrives whole under "data": the settings are one deeper.
    if (settings.is_object() && settings.contains("data") && !settings.contains("enabled")) {
      settings = valueAt(settings, "data");
    }
    if (!settings.is_object()) co_return std::nullopt;
    co_return settings;
  } catch (...) {
    rethrowWithPrefix("获取分享地址失败: ");
  }
}

}  // namespace korvel::panelkit
