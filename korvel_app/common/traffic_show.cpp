#include "korvel_app/common/traffic_show.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace korvel::common {

models::TrafficShow toTrafficShow(double bytes, TrafficDecimals decimals) {
  static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  double value = std::max(bytes, 0.0);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  QString text;
  if (decimals == TrafficDecimals::whole) {
    text = QString::number(std::llround(value));
  } else {
    text = QString::number(value, 'f', 1);
    if (text.endsWith(QLatin1String(".0"))) text.chop(2);
  }
  return {.value = text.toStdString(), .unit = kUnits[unit]};
}

QString trafficShowText(const models::TrafficShow& show, bool spaced) {
  return QString::fromStdString(show.value) + (spaced ? QStringLiteral(" ") : QString()) +
         QString::fromStdString(show.unit);
}

}  // namespace korvel::common
