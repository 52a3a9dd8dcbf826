#include "outside/core/test_modes.h"

#include <QStringList>

#include "outside/core/busy_stream.h"

namespace korvel::outside {

TestModes TestModes::parse(const QString& text) {
  TestModes modes;
  for (const QString& raw : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString word = raw.trimmed();
    const qsizetype equals = word.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? word : word.left(equals);
    std::optional<long long> number;
    if (equals >= 0) {
      bool ok = false;
      number = word.mid(equals + 1).toLongLong(&ok);
      if (!ok || *number < 0) throw std::invalid_argument("not a number in test mode: " + word.toStdString());
    }
    if (name == QLatin1String("never-connect")) {
      modes.neverConnect = true;
    } else if (name == QLatin1String("exit-early")) {
      modes.exitEarly = static_cast<int>(number.value_or(3));
    } else if (name == QLatin1String("ignore-sigterm")) {
      modes.ignoreSigterm = true;
    } else if (name == QLatin1String("drop-connection")) {
      modes.dropConnection = true;
    } else if (name == QLatin1String("slow")) {
      modes.slow = std::chrono::milliseconds(number.value_or(2000));
    } else if (name == QLatin1String("never-answer")) {
      modes.neverAnswer = true;
    } else if (name == QLatin1String("spill")) {
      modes.spill = true;
    } else if (name == QLatin1String("malformed-frames")) {
      modes.malformedFrames = true;
    } else if (name == QLatin1String("numeric-ids")) {
      modes.numericIds = true;
    } else if (name == QLatin1String("burst")) {
      modes.burst = static_cast<int>(number.value_or(10000));
    } else if (name == QLatin1String("mitm-record")) {
      modes.mitmRecord = true;
    } else if (name == QLatin1String("busy")) {
      if (number) throw std::invalid_argument("busy takes its rate from KORVEL_CORE_BUSY_RATE: " + word.toStdString());
      modes.busy = BusyStream::rateFromEnvironment();
      modes.busyOpen = BusyStream::openFromEnvironment();
      modes.busyKinds = BusyStream::kindsFromEnvironment();
    } else {
      throw std::invalid_argument("unknown test mode: " + word.toStdString());
    }
  }
  return modes;
}

}  // namespace korvel::outside
