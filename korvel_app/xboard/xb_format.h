#pragma once

// The panel's texts for money and times, and which payment addresses leave the application.

#include <QString>
#include <cstdint>
#include <optional>

#include "korvel_app/models/enums.h"
#include "platform/records/datetime.h"

namespace korvel::xboard {

// "¥" and the amount with exactly two decimals: ¥12.50, ¥-3.00. An amount that rounds to zero
// is ¥0.00, never ¥-0.00.
QString formatYuan(double yuan);
// The decimal digits of `value`, a "0" in front of a single one: 05, 12, 123.
QString padTwoDigits(int value);
// Year-month-day with a two-digit month and day; the year as it is, unpadded.
QString formatXbDate(const DateTime& time);
// formatXbDate, a space, then the hour and minute, two digits each: 2025-03-07 09:05. A UTC
// value is written in UTC, a local one in local time: no zone is converted.
QString formatXbDateTime(const DateTime& time);
// A measured delay as the home tiles and the node list show it: the milliseconds as measured,
// the same figure the proxies page shows for that proxy.
QString formatDelayValue(std::int64_t milliseconds);
// What is left until `target`: whole days from one day on ("剩余3天"), else hours rounded up
// ("剩余2小时", at least 1); once it has passed, `expiredText`, or "剩余0小时" without one.
QString formatRemainingTime(const DateTime& target, const std::optional<QString>& expiredText = std::nullopt,
                            std::optional<DateTime> now = std::nullopt);
// The Chinese label of a plan period: "月付" … "流量重置包"; none gives "周期未知".
QString xbPlanPeriodLabel(std::optional<models::XbPlanPeriod> period);

// Whether a payment address the panel sent may be handed to the system: https with a host, or
// plain http to a loopback host where `allowLoopbackHttp` (a stand-in panel on this machine).
// Anything else (file:, smb:, javascript:, a custom scheme) stays inside the application.
bool isOpenablePaymentAddress(const QString& text, bool allowLoopbackHttp);

}  // namespace korvel::xboard
