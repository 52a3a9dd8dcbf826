#pragma once

// A notice as the library hands it on: Notice's fields, one to one; the tags a read-only view.

#include <cstdint>
#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct NoticeModel {
  std::int64_t id = 0;
  std::string title;
  std::string content;
  bool show = false;
  std::optional<std::string> imgUrl;
  std::optional<List<std::string>> tags;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  KORVEL_RECORD(NoticeModel, id, title, content, show, imgUrl, tags, createdAt, updatedAt)
  Json toJson() const;
  static NoticeModel fromJson(const Json& json);
};

}  // namespace korvel::panelkit
