#include "panelkit/src/adapters/xboard/xboard_knowledge_adapter.h"

#include "panelkit/src/core/factory/api_factory.h"

namespace korvel::panelkit {

XBoardKnowledgeAdapter::XBoardKnowledgeAdapter(const ApiFactory& factory) : _api(factory.httpService()) {}

QCoro::Task<KnowledgeArticle> XBoardKnowledgeAdapter::getArticle(std::int64_t id, ValidityScope scope) {
  const Json article = co_await _api.fetchArticle(id, std::move(scope));
  co_return KnowledgeArticle::fromJson(article);
}

}  // namespace korvel::panelkit
