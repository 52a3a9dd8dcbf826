#pragma once

// What the stand-in's routes read the same way: the price keys of the billing periods, whole
// numbers sent as numbers or as text, and the clock.

#include <QDateTime>
#include <QJsonValue>
#include <array>
#include <optional>

namespace korvel::outside::panel {

// When the stand-in's fixed records were published: 2026-01-01.
inline constexpr qint64 kPublished = 1767225600;

// The price keys of the billing periods, as orders and coupons name their period.
inline constexpr std::array<const char*, 8> kPeriods = {"month_price",   "quarter_price",  "half_year_price",
                                                        "year_price",    "two_year_price", "three_year_price",
                                                        "onetime_price", "reset_price"};

// A whole number sent as a number or as its text; none otherwise.
inline std::optional<qint64> wholeNumber(const QJsonValue& value) {
  if (value.isDouble()) {
    const double number = value.toDouble();
    if (number == static_cast<double>(static_cast<qint64>(number))) return static_cast<qint64>(number);
    return std::nullopt;
  }
  if (value.isString()) {
    bool ok = false;
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    if (ok) return number;
  }
  return std::nullopt;
}

inline qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

}  // namespace korvel::outside::panel
