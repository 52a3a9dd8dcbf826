#include "korvel_app/l10n/relative_time.h"

#include <QDateTime>
#include <algorithm>

#include "korvel_app/l10n/l10n.h"

namespace korvel::l10n {

QString relativeTimeText(const QDateTime& time, bool compact) {
  return relativeTimeText(time, QDateTime::currentDateTimeUtc(), compact);
}

QString relativeTimeText(const QDateTime& time, const QDateTime& now, bool compact) {
  const AppLocalizations& l = currentAppLocalizations();
  if (!time.isValid() || time.date().year() <= 1970) return l.unknown();
  const qint64 seconds = std::max<qint64>(0, time.secsTo(now));
  const qint64 days = seconds / 86400;
  if (days >= 365) {
    const double years = double(days / 365);
    return compact ? l.yearsAgoShort(years) : l.yearsAgo(years);
  }
  if (days >= 30) {
    const double months = double(days / 30);
    return compact ? l.monthsAgoShort(months) : l.monthsAgo(months);
  }
  if (days >= 1) return compact ? l.daysAgoShort(double(days)) : l.daysAgo(double(days));
  if (const qint64 hours = seconds / 3600; hours >= 1) {
    return compact ? l.hoursAgoShort(double(hours)) : l.hoursAgo(double(hours));
  }
  if (const qint64 minutes = seconds / 60; minutes >= 1) {
    return compact ? l.minutesAgoShort(double(minutes)) : l.minutesAgo(double(minutes));
  }
  return l.justNow();
}

QString formatDateOnly(const QDateTime& time) { return time.toLocalTime().toString(Qt::ISODate).left(10); }

}  // namespace korvel::l10n
