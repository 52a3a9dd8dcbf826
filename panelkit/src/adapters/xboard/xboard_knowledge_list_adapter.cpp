#include "panelkit/src/adapters/xboard/xboard_knowledge_list_adapter.h"

#include <vector>

#include "panelkit/src/core/factory/api_factory.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

XBoardKnowledgeListAdapter::XBoardKnowledgeListAdapter(const ApiFactory& factory) : _api(factory.httpService()) {}

QCoro::Task<List<KnowledgeItem>> XBoardKnowledgeListAdapter::getItems(ValidityScope scope) {
  const Json catalog = co_await _api.fetchCatalog(std::move(scope));
  std::vector<KnowledgeItem> items;
  for (const auto& [category, entries] : catalog.items()) {
    if (!entries.is_array()) records::throwWrongType(entries, "List<dynamic>", category);
    for (const Json& entry : entries) items.push_back(KnowledgeItem::fromJson(entry));
  }
  co_return List<KnowledgeItem>(std::move(items));
}

}  // namespace korvel::panelkit
