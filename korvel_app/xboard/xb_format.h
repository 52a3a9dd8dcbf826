#pragma once

// The panel's texts for money and times.

#include <QString>

#include "platform/records/datetime.h"

namespace korvel::xboard {

// "¥" and the amount with exactly two decimals: ¥12.50, ¥-3.00. An amount that rounds to zero
// is ¥0.00, never ¥-0.00.
QString formatYuan(double yuan);
// Year-month-day with a two-digit month and day; the year as it is, unpadded.
QString formatXbDate(const DateTime& time);
// formatXbDate, a space, then the hour and minute, two digits each: 2025-03-07 09:05. A UTC
// value is written in UTC, a local one in local time: no zone is converted.
QString formatXbDateTime(const DateTime& time);

}  // namespace korvel::xboard
