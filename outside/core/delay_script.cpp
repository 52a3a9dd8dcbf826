#include "outside/core/delay_script.h"

#include <stdexcept>
#include <string>

namespace korvel::outside {

ScriptedDelays ScriptedDelays::parse(const QString& text) {
  ScriptedDelays script;
  // Empty entries are allowed, so that a script may end in ";".
  for (const QString& entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    if (entry.trimmed().isEmpty()) continue;
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    const QString name = entry.left(equals).trimmed();
    if (equals < 0)
      throw std::invalid_argument("a scripted delay is a name, \"=\" and its values: \"" + entry.toStdString() + "\"");
    if (name.isEmpty()) throw std::invalid_argument("a scripted delay needs a name: \"" + entry.toStdString() + "\"");
    const QString values = entry.mid(equals + 1);
    if (values.trimmed().isEmpty())
      throw std::invalid_argument("a scripted delay needs at least one value: \"" + entry.toStdString() + "\"");
    // A name given twice takes the values of both entries, in order.
    std::deque<Next>& parsed = script._script[name];
    for (const QString& word : values.split(QLatin1Char(','))) {
      const QString value = word.trimmed();
      if (value == QLatin1String("none")) {
        parsed.push_back({});
        continue;
      }
      bool ok = false;
      const qint64 ms = value.toLongLong(&ok);
      if (!ok || (ms < 1 && ms != -1))
        throw std::invalid_argument("a scripted delay is milliseconds, -1 or none: \"" + value.toStdString() +
                                    "\" in \"" + entry.toStdString() + "\"");
      parsed.push_back({ms});
    }
  }
  return script;
}

std::optional<ScriptedDelays::Next> ScriptedDelays::take(const QString& name) {
  auto it = _script.find(name);
  if (it == _script.end() || it->empty()) return std::nullopt;
  Next next = it->front();
  it->pop_front();
  return next;
}

}  // namespace korvel::outside
