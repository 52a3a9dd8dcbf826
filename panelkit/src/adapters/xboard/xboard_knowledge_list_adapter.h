#pragma once

#include <qcoro/qcorotask.h>

#include "panelkit/src/api/models/knowledge_model.h"
#include "panelkit/src/core/models/panel_record.h"
#include "panelkit/src/panels/xboard/apis/xboard_knowledge_list_api.h"

namespace korvel::panelkit {

class ApiFactory;

class XBoardKnowledgeListAdapter {
 public:
  explicit XBoardKnowledgeListAdapter(const ApiFactory& factory);

  // Every category's entries in the catalog's order, as one flat list.
  QCoro::Task<List<KnowledgeItem>> getItems(ValidityScope scope = {});

 private:
  XBoardKnowledgeListApi _api;
};

}  // namespace korvel::panelkit
