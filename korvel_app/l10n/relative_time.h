#pragma once

#include <QString>

class QDateTime;

namespace korvel::l10n {

// How long ago `time` was, in the current locale: "Just now", "5 minutes ago", or with
// `compact` the short forms ("5m ago"). A time in 1970 or before is unset: "Unknown".
QString relativeTimeText(const QDateTime& time, bool compact = false);
QString relativeTimeText(const QDateTime& time, const QDateTime& now, bool compact);

// The local date of `time` as year-month-day: "2025-01-31".
QString formatDateOnly(const QDateTime& time);

}  // namespace korvel::l10n
