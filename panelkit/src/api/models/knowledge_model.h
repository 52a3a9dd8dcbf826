#pragma once

// The knowledge base's entries as the application shows them as tutorials: a catalog item, and
// one article with its HTML body. Reading throws records::DecodeError for a value of the wrong
// kind.

#include <cstdint>
#include <string>

#include "platform/records/any_value.h"

namespace korvel::panelkit {

struct KnowledgeItem {
  std::int64_t id = 0;
  std::string category;
  std::string title;
  std::int64_t updatedAt = 0;  // Unix seconds

  static KnowledgeItem fromJson(const Json& json);
};

struct KnowledgeArticle {
  std::int64_t id = 0;
  std::string category;
  std::string title;
  std::string body;
  std::int64_t updatedAt = 0;

  static KnowledgeArticle fromJson(const Json& json);
};

}  // namespace korvel::panelkit
