#pragma once

// Byte amounts as the application shows them: "12.3" and "MB". Every place scales the same
// way; each states its own form: one trimmed decimal without a space ("1.5MB", the tables and
// cards), a whole number with a space ("2 KB", the tray's speed title), one decimal with a
// space ("1.5 MB", the connection statistics).

#include <QString>

#include "korvel_app/models/connection.h"

namespace korvel::common {

enum class TrafficDecimals {
  oneTrimmed,  // at most one decimal, without trailing zeros or a trailing point
  whole,       // rounded to a whole number
};

// Divided by 1024 while at least 1024, at most four times (B, KB, MB, GB, TB). Negative
// amounts show as 0.
models::TrafficShow toTrafficShow(double bytes, TrafficDecimals decimals = TrafficDecimals::oneTrimmed);

// The value followed by the unit: "12.3MB", or with a space between them, "12.3 MB".
QString trafficShowText(const models::TrafficShow& show, bool spaced = false);

}  // namespace korvel::common
