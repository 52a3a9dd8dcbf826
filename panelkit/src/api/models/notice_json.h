#pragma once

// The reading that the panel's notice and the library's notice model share: the same eight
// fields under the same keys. Include only in .cpp files.

#include <cstdint>
#include <string>

#include "panelkit/src/core/models/panel_json.h"

namespace korvel::panelkit::detail {

template <class R>
R readNotice(const Json& json) {
  const PanelJsonReader read(json);
  return {.id = read.required<std::int64_t>("id"),
          .title = read.required<std::string>("title"),
          .content = read.required<std::string>("content"),
          .show = read.flag("show"),
          .imgUrl = read.optional<std::string>("img_url"),
          .tags = read.optional<List<std::string>>("tags"),
          .createdAt = read.orDefault<std::int64_t>("created_at", 0),
          .updatedAt = read.orDefault<std::int64_t>("updated_at", 0)};
}

}  // namespace korvel::panelkit::detail
