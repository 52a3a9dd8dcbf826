#pragma once

// The core's log lines in structured form: the bracketed tag in front, and for routing and
// dial lines the connection's source, process, destination, rule, proxy and error. Each line
// the logs page keeps is parsed at most once, on first use, and the result stays with it.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "korvel_app/models/common.h"
#include "platform/container/fixed_list.h"

namespace korvel::screens {

// The connection facts of a routing line ("... --> ... using ...") or a dial failure
// ("dial ... --> ... error: ..."). Parts a line leaves out are empty; `error` only on dial lines.
struct LogRoute {
  QString source;
  QString process;
  QString destination;
  QString rule;
  QString proxy;
  QString error;
  friend bool operator==(const LogRoute&, const LogRoute&) = default;
};

struct LogPayload {
  // Without brackets; empty when the line starts with none.
  QString tag;
  // The text after the tag and one space, or the whole line.
  QString message;
  std::optional<LogRoute> route;
  friend bool operator==(const LogPayload&, const LogPayload&) = default;
};

// A route is looked for only in the message of a tagged line: an untagged routing line stays
// plain text.
LogPayload parseLogPayload(const QString& text);
// The routing reading of `message`, else the dial reading, else none.
std::optional<LogRoute> parseLogRoute(const QString& message);

// One log line as the logs page holds it: the record, the key that names it in the feed for
// as long as it is kept, and its payload parsed on first use. UI thread only.
class LogEntry {
 public:
  LogEntry(models::Log log, std::uint64_t key) : _log(std::move(log)), _key(key) {}
  const models::Log& log() const { return _log; }
  std::uint64_t key() const { return _key; }
  const LogPayload& payload() const;

 private:
  models::Log _log;
  std::uint64_t _key;
  mutable std::optional<LogPayload> _payload;
};
using LogEntryPtr = std::shared_ptr<const LogEntry>;
using LogEntries = std::shared_ptr<const std::vector<LogEntryPtr>>;

// The parsed payload kept with the entry: parsed once, whatever the number of rows built.
inline const LogPayload& logPayloadOf(const LogEntry& entry) { return entry.payload(); }

// Turns each new value of the logs buffer into entries, reusing the entry (and its key and
// parsed payload) of every line the previous value already held: the buffer only appends and
// drops its oldest lines, and its version counts the appends. A value that does not continue
// the previous one gets fresh entries throughout.
class LogEntryKeeper {
 public:
  LogEntries apply(const container::FixedList<models::Log>& logs);
  const LogEntries& entries() const { return _entries; }

 private:
  std::optional<container::FixedList<models::Log>> _last;
  LogEntries _entries = std::make_shared<const std::vector<LogEntryPtr>>();
  std::uint64_t _nextKey = 1;
};

}  // namespace korvel::screens
