#include "panelkit/src/api/models/knowledge_model.h"

#include "panelkit/src/core/models/panel_json.h"

namespace korvel::panelkit {

KnowledgeItem KnowledgeItem::fromJson(const Json& json) {
  const PanelJsonReader read(json);
  return {.id = read.orDefault<std::int64_t>("id", 0),
          .category = read.orDefault<std::string>("category", {}),
          .title = read.orDefault<std::string>("title", {}),
          .updatedAt = read.orDefault<std::int64_t>("updated_at", 0)};
}

KnowledgeArticle KnowledgeArticle::fromJson(const Json& json) {
  const PanelJsonReader read(json);
  return {.id = read.orDefault<std::int64_t>("id", 0),
          .category = read.orDefault<std::string>("category", {}),
          .title = read.orDefault<std::string>("title", {}),
          .body = read.orDefault<std::string>("body", {}),
          .updatedAt = read.orDefault<std::int64_t>("updated_at", 0)};
}

}  // namespace korvel::panelkit
