#include "panelkit/src/panels/xboard/apis/xboard_notice_api.h"

#include <string>

#include "panelkit/src/core/exceptions/error_guard.h"
#include "panelkit/src/core/models/record_list.h"

namespace korvel::panelkit {

namespace {

List<Notice> noticesOf(const Json& data) {
  if (data.is_array()) return recordListOf<Notice>(data, "data");
  if (!data.is_object()) return {};
  // The page form: its own "data" must be the list when it is there at all.
  const auto inner = data.find("data");
  if (inner == data.end() || inner->is_null()) return {};
  return recordListOf<Notice>(*inner, "data.data");
}

}  // namespace

QCoro::Task<ApiResponse<List<Notice>>> XBoardNoticeApi::fetchNotices(std::int64_t page, ValidityScope scope) {
  try {
    const Json answer =
        co_await _http->getRequest("/api/v1/user/notice/fetch?current=" + std::to_string(page), {}, std::move(scope));
    ApiResponse<List<Notice>> response;
    // The panel's own success flag is not consulted: refusals arrived as exceptions.
    response.success = true;
    if (const auto message = answer.find("message"); message != answer.end() && !message->is_null()) {
      response.message = records::decodeValue<std::string>(*message);
    }
    const auto data = answer.find("data");
    response.data = noticesOf(data == answer.end() ? Json() : *data);
    co_return response;
  } catch (...) {
    rethrowWithPrefix("获取公告列表失败: ");
  }
}

}  // namespace korvel::panelkit
