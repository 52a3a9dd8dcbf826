#include "korvel_app/xboard/xb_format.h"

#include <QDateTime>

namespace korvel::xboard {

namespace {

QDateTime fieldsOf(const DateTime& time) {
  return QDateTime::fromMSecsSinceEpoch(time.millisecondsSinceEpoch(), time.isUtc() ? Qt::UTC : Qt::LocalTime);
}

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

QString formatYuan(double yuan) {
  QString figures = QString::number(yuan, 'f', 2);
  if (figures == QLatin1String("-0.00")) figures = QStringLiteral("0.00");
  return QStringLiteral("¥") + figures;
}

QString formatXbDate(const DateTime& time) {
  const QDate date = fieldsOf(time).date();
  return QString::number(date.year()) + QLatin1Char('-') + twoDigits(date.month()) + QLatin1Char('-') +
         twoDigits(date.day());
}

QString formatXbDateTime(const DateTime& time) {
  const QTime clock = fieldsOf(time).time();
  return formatXbDate(time) + QLatin1Char(' ') + twoDigits(clock.hour()) + QLatin1Char(':') + twoDigits(clock.minute());
}

}  // namespace korvel::xboard
