#pragma once

// The panel's content as the account pages read it: notices, tutorials and the share link.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/records/datetime.h"

namespace korvel::xboard {

struct XbNotice {
  std::int64_t id = 0;
  std::string title;
  std::string content;
  // The panel's creation time as local time, or now when it sent none.
  DateTime publishedAt;
  // The panel's update time in seconds.
  std::int64_t updatedAt = 0;
  bool operator==(const XbNotice&) const = default;
};

struct XbTutorial {
  std::int64_t id = 0;
  // Of the category that explains changing the exit address.
  bool ipTutorial = false;
  std::string title;
  DateTime updatedAt;
  bool operator==(const XbTutorial&) const = default;
};

struct XbTutorialDetail {
  std::int64_t id = 0;
  bool ipTutorial = false;
  std::string title;
  // HTML.
  std::string content;
  // The panel's site address, which relative resources of the article resolve against.
  std::optional<std::string> resourceBase;
  DateTime updatedAt;
  bool operator==(const XbTutorialDetail&) const = default;
};

struct XbShareLink {
  bool enabled = false;
  std::string primaryUrl;
  std::string backupUrl;
  bool operator==(const XbShareLink&) const = default;
};

}  // namespace korvel::xboard
