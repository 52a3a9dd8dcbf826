#include "korvel_app/screens/dashboard/dashboard_readings.h"

#include <algorithm>
#include <cmath>

#include "korvel_app/common/traffic_show.h"

namespace korvel::screens {

QString runTimeText(std::optional<std::int64_t> milliseconds) {
  if (!milliseconds) return QStringLiteral("00:00:00");
  const double s = double(*milliseconds) / 1000;
  const double hours = std::floor(s / 3600);
  if (hours > 999) return QStringLiteral("999:59:59");
  const auto wrapped = [](double value, double modulus) { return std::fmod(std::fmod(value, modulus) + modulus, modulus); };
  const int minutes = int(std::floor(wrapped(s / 60, 60)));
  const int seconds = int(std::floor(wrapped(s, 60)));
  return QStringLiteral("%1:%2:%3")
      .arg(qint64(hours), 2, 10, QLatin1Char('0'))
      .arg(minutes, 2, 10, QLatin1Char('0'))
      .arg(seconds, 2, 10, QLatin1Char('0'));
}

std::optional<QString> intranetCopyText(const std::optional<std::string>& address, bool allowLan, int mixedPort) {
  if (!address || address->empty()) return std::nullopt;
  const QString shown = QString::fromStdString(*address);
  return allowLan ? shown + QLatin1Char(':') + QString::number(mixedPort) : shown;
}

QString SpeedReadings::peakText() const {
  return QString::fromStdString(peak.value) + QLatin1Char(' ') + QString::fromStdString(peak.unit) + QStringLiteral("/s");
}

SpeedReadings speedReadingsOf(const std::vector<models::Traffic>& samples, TrafficDirection direction) {
  const auto of = [direction](const models::Traffic& t) { return double(direction == TrafficDirection::upload ? t.up : t.down); };
  const double current = samples.empty() ? 0 : of(samples.back());
  double peak = 0;
  for (const models::Traffic& sample : samples) peak = std::max(peak, of(sample));
  return {.current = common::toTrafficShow(current), .peak = common::toTrafficShow(peak)};
}

}  // namespace korvel::screens
