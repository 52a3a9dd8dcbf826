#include "korvel_app/common/traffic_show.h"

#include <algorithm>
#include <iterator>

namespace korvel::common {

models::TrafficShow toTrafficShow(double bytes) {
  static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  double value = std::max(bytes, 0.0);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  QString text = QString::number(value, 'f', 1);
  if (text.endsWith(QLatin1String(".0"))) text.chop(2);
  return {.value = text.toStdString(), .unit = kUnits[unit]};
}

QString trafficShowText(const models::TrafficShow& show) {
  return QString::fromStdString(show.value) + QString::fromStdString(show.unit);
}

}  // namespace korvel::common
