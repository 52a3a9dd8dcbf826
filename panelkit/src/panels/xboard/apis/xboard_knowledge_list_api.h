#pragma once

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/http_service.h"

namespace korvel::panelkit {

// The catalog's shape checked strictly: the normalised answer must carry "status" "success" (and
// no "success" false); its "data" a map from category name to a list of entries, each with an
// integer "id" of at least 1 (3.0 is no id), the "category" it is filed under exactly, a text
// "title" and an integer "updated_at" of at least 0; an empty list is the empty catalog. Answers
// the "data" map as received; throws ApiException with the first rule that fails.
Json validatedKnowledgeCatalog(Json answer);

class XBoardKnowledgeListApi {
 public:
  explicit XBoardKnowledgeListApi(HttpService& http) : _http(&http) {}

  // GET /api/v1/user/knowledge/list?language=zh-CN (replayable): the articles are written in
  // simplified Chinese whatever the application's language.
  QCoro::Task<Json> fetchCatalog(ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
