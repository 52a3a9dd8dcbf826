#pragma once

#include <cstdint>

#include <qcoro/qcorotask.h>

#include "panelkit/src/api/models/knowledge_model.h"
#include "panelkit/src/panels/xboard/apis/xboard_knowledge_api.h"

namespace korvel::panelkit {

class ApiFactory;

class XBoardKnowledgeAdapter {
 public:
  explicit XBoardKnowledgeAdapter(const ApiFactory& factory);

  QCoro::Task<KnowledgeArticle> getArticle(std::int64_t id, ValidityScope scope = {});

 private:
  XBoardKnowledgeApi _api;
};

}  // namespace korvel::panelkit
