#pragma once

#include <cstdint>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/http_service.h"

namespace korvel::panelkit {

class XBoardKnowledgeApi {
 public:
  explicit XBoardKnowledgeApi(HttpService& http) : _http(&http) {}

  // GET /api/v1/user/knowledge/fetch?id=<id>&language=zh-CN (replayable): the article's "data"
  // object; the id goes to the panel unchecked. No object fails with "知识库详情响应缺少 data 字段".
  QCoro::Task<Json> fetchArticle(std::int64_t id, ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
