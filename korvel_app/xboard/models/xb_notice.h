#pragma once

// The notice state of a login: the panel's notices and whether one is new to it.

#include <QString>
#include <vector>

#include "korvel_app/xboard/models/xb_panel_content.h"

namespace korvel::xboard {

struct XbNoticeState {
  std::vector<XbNotice> notices;
  bool hasUnread = false;
  // The login the read marks belong to; "anon" when it cannot be told.
  QString owner = QStringLiteral("anon");
};

}  // namespace korvel::xboard
