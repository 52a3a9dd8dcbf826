#pragma once

// A panel notice as the pages show it, and the notice state of a login.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

namespace korvel::xboard {

struct XbNotice {
  std::int64_t id = 0;
  QString title;
  // HTML, Markdown or plain text.
  QString content;
  QDateTime createdAt;
  // The panel's update time in whole seconds.
  std::int64_t updatedAt = 0;
  bool operator==(const XbNotice&) const = default;
};

struct XbNoticeState {
  std::vector<XbNotice> notices;
  bool hasUnread = false;
  // The login the read marks belong to; "anon" when it cannot be told.
  QString scope = QStringLiteral("anon");
};

}  // namespace korvel::xboard
