#include "korvel_app/xboard/xb_format.h"

#include <QDateTime>
#include <QUrl>
#include <algorithm>

#include "platform/http/loopback.h"

namespace korvel::xboard {

namespace {

QDateTime fieldsOf(const DateTime& time) {
  return QDateTime::fromMSecsSinceEpoch(time.millisecondsSinceEpoch(), time.isUtc() ? Qt::UTC : Qt::LocalTime);
}

}  // namespace

QString padTwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

QString formatYuan(double yuan) {
  QString figures = QString::number(yuan, 'f', 2);
  if (figures == QLatin1String("-0.00")) figures = QStringLiteral("0.00");
  return QStringLiteral("¥") + figures;
}

QString formatXbDate(const DateTime& time) {
  const QDate date = fieldsOf(time).date();
  return QString::number(date.year()) + QLatin1Char('-') + padTwoDigits(date.month()) + QLatin1Char('-') +
         padTwoDigits(date.day());
}

QString formatXbDateTime(const DateTime& time) {
  const QTime clock = fieldsOf(time).time();
  return formatXbDate(time) + QLatin1Char(' ') + padTwoDigits(clock.hour()) + QLatin1Char(':') +
         padTwoDigits(clock.minute());
}

QString formatDelayValue(std::int64_t milliseconds) { return QString::number(milliseconds); }

QString formatRemainingTime(const DateTime& target, const std::optional<QString>& expiredText,
                            std::optional<DateTime> now) {
  const std::int64_t remainingUs = target.difference(now.value_or(DateTime::now())).count();
  const std::int64_t ms = remainingUs / 1000;
  if (ms < 1) return expiredText.value_or(QStringLiteral("剩余0小时"));
  constexpr std::int64_t kDayMs = 86'400'000;
  if (ms >= kDayMs) return QStringLiteral("剩余%1天").arg(remainingUs / (kDayMs * 1000));
  const std::int64_t hours = std::max<std::int64_t>(1, (ms + 3'599'999) / 3'600'000);
  return QStringLiteral("剩余%1小时").arg(hours);
}

QString xbPlanPeriodLabel(std::optional<models::XbPlanPeriod> period) {
  if (!period) return QStringLiteral("周期未知");
  switch (*period) {
    case models::XbPlanPeriod::monthly: return QStringLiteral("月付");
    case models::XbPlanPeriod::quarterly: return QStringLiteral("季付");
    case models::XbPlanPeriod::halfYearly: return QStringLiteral("半年付");
    case models::XbPlanPeriod::yearly: return QStringLiteral("年付");
    case models::XbPlanPeriod::twoYearly: return QStringLiteral("两年付");
    case models::XbPlanPeriod::threeYearly: return QStringLiteral("三年付");
    case models::XbPlanPeriod::onetime: return QStringLiteral("一次性");
    case models::XbPlanPeriod::resetTraffic: return QStringLiteral("流量重置包");
  }
  return QStringLiteral("周期未知");
}

bool isOpenablePaymentAddress(const QString& text, bool allowLoopbackHttp) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  return scheme == QLatin1String("http") && allowLoopbackHttp && http::isLoopbackHost(url.host());
}

}  // namespace korvel::xboard
