#pragma once

// A notice as the panel sends it: HTML content, an optional image and tags, times in Unix
// seconds (0 when the panel gives none).

#include <cstdint>
#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct Notice {
  std::int64_t id = 0;
  std::string title;
  std::string content;
  bool show = false;
  std::optional<std::string> imgUrl;
  std::optional<List<std::string>> tags;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  KORVEL_RECORD(Notice, id, title, content, show, imgUrl, tags, createdAt, updatedAt)
  Json toJson() const;
  static Notice fromJson(const Json& json);
};

}  // namespace korvel::panelkit
