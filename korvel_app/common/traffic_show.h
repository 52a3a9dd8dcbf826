#pragma once

// Byte amounts as the application shows them: "12.3" and "MB".

#include <QString>

#include "korvel_app/models/connection.h"

namespace korvel::common {

// Divided by 1024 while at least 1024, at most four times (B, KB, MB, GB, TB); the value has at
// most one decimal, without trailing zeros or a trailing point. Negative amounts show as 0.
models::TrafficShow toTrafficShow(double bytes);

// The value immediately followed by the unit: "12.3MB".
QString trafficShowText(const models::TrafficShow& show);

}  // namespace korvel::common
