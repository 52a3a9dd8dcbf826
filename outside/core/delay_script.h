#pragma once

#include <QMap>
#include <QString>
#include <deque>
#include <optional>

namespace korvel::outside {

// Delays a test scripts per proxy name, from KORVEL_CORE_DELAY_SCRIPT: entries separated by
// ";", each a name, "=" and values separated by ",": milliseconds, -1 for a failed test, or
// "none" for a test the core never answers ("Tokyo=120,-1,80;Osaka=none"). Each test of a
// name takes its next value; once they are used up the name is measured for real.
class ScriptedDelays {
 public:
  // What a test of `name` answers next.
  struct Next {
    // None: no answer at all.
    std::optional<qint64> value;
    bool operator==(const Next&) const = default;
  };

  // std::invalid_argument, quoting the entry, for an entry without "=", a name or values, and for
  // a value that is none of the three.
  static ScriptedDelays parse(const QString& text);

  // None when nothing is scripted (any longer) for `name`.
  std::optional<Next> take(const QString& name);

 private:
  QMap<QString, std::deque<Next>> _script;
};

}  // namespace korvel::outside
