#include "panelkit/src/panels/xboard/apis/xboard_knowledge_list_api.h"

#include <cstdint>
#include <utility>

#include "panelkit/src/core/exceptions/exceptions.h"

namespace korvel::panelkit {

namespace {

constexpr const char* kFailed = "获取轻量知识库目录失败";

// A JSON integer (never a real, whatever its value) of at least `least`.
bool isIntegerOfAtLeast(const Json& value, std::int64_t least) {
  if (value.is_number_unsigned()) return least <= 0 || value.get<std::uint64_t>() >= std::uint64_t(least);
  return value.is_number_integer() && value.get<std::int64_t>() >= least;
}

bool isValidEntry(const Json& entry, const std::string& category) {
  if (!entry.is_object()) return false;
  const auto id = entry.find("id");
  const auto filed = entry.find("category");
  const auto title = entry.find("title");
  const auto updated = entry.find("updated_at");
  return id != entry.end() && isIntegerOfAtLeast(*id, 1) && filed != entry.end() && filed->is_string() &&
         filed->get_ref<const std::string&>() == category && title != entry.end() && title->is_string() &&
         updated != entry.end() && isIntegerOfAtLeast(*updated, 0);
}

}  // namespace

Json validatedKnowledgeCatalog(Json answer) {
  const auto status = answer.find("status");
  const auto success = answer.find("success");
  if (status == answer.end() || *status != Json("success") || (success != answer.end() && *success == Json(false))) {
    throw ApiException(kFailed);
  }
  const auto data = answer.find("data");
  if (data != answer.end() && data->is_array() && data->empty()) return Json::object();
  if (data == answer.end() || !data->is_object()) throw ApiException("轻量知识库目录响应格式无效");
  for (const auto& [category, entries] : data->items()) {
    if (!entries.is_array()) throw ApiException("轻量知识库目录分类格式无效");
    for (const Json& entry : entries) {
      if (!isValidEntry(entry, category)) throw ApiException("轻量知识库目录条目格式无效");
    }
  }
  // Moved out: a catalog may hold thousands of entries.
  return std::move(*data);
}

QCoro::Task<Json> XBoardKnowledgeListApi::fetchCatalog(ValidityScope scope) {
  try {
    Json answer = co_await _http->getRequest("/api/v1/user/knowledge/list?language=zh-CN", {}, std::move(scope));
    co_return validatedKnowledgeCatalog(std::move(answer));
  } catch (const XBoardException&) {
    throw;
  } catch (...) {
    throw ApiException(kFailed);
  }
}

}  // namespace korvel::panelkit
