#include "panelkit/src/panels/xboard/apis/xboard_knowledge_api.h"

#include <string>

#include "panelkit/src/core/exceptions/error_guard.h"
#include "panelkit/src/core/exceptions/exceptions.h"

namespace korvel::panelkit {

QCoro::Task<Json> XBoardKnowledgeApi::fetchArticle(std::int64_t id, ValidityScope scope) {
  try {
    const std::string path = "/api/v1/user/knowledge/fetch?id=" + std::to_string(id) + "&language=zh-CN";
    const Json answer = co_await _http->getRequest(path, {}, std::move(scope));
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object()) throw ApiException("知识库详情响应缺少 data 字段");
    co_return *data;
  } catch (...) {
    rethrowWithPrefix("获取知识库详情失败: ");
  }
}

}  // namespace korvel::panelkit
