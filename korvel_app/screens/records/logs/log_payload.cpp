#include "korvel_app/screens/records/logs/log_payload.h"

#include <QRegularExpression>

namespace korvel::screens {

namespace {

// `$` of these patterns means the end of the text: PCRE's `$` would also stop before a final
// line feed, so `\z` stands in its place.
const QRegularExpression& logTagPattern() {
  static const QRegularExpression pattern(QStringLiteral(R"(^\[([^\]]+)\] (.+)\z)"),
                                          QRegularExpression::DotMatchesEverythingOption);
  return pattern;
}

const QRegularExpression& logRoutePattern() {
  static const QRegularExpression pattern(
      QStringLiteral(R"(^((?:\[[^\]]+\]|[^\s\[\]()]+):\d+|mihomo)(?:\((.*)\))? --> (\S+) )"
                     R"((?:(?:match (.+?)|(doesn't match any rule)) )?using (.+)\z)"));
  return pattern;
}

const QRegularExpression& logDialPattern() {
  static const QRegularExpression pattern(
      QStringLiteral(R"(^dial (.+?) (?:\(match (.+?)\) )?((?:\[[^\]]+\]|[^\s\[\]()]+):\d+|mihomo)(?:\((.*)\))? )"
                     R"(--> (\S+) error: (.+)\z)"),
      QRegularExpression::DotMatchesEverythingOption);
  return pattern;
}

}  // namespace

std::optional<LogRoute> parseLogRoute(const QString& message) {
  if (const QRegularExpressionMatch route = logRoutePattern().match(message); route.hasMatch()) {
    const QString matched = route.captured(4);
    return LogRoute{.source = route.captured(1),
                    .process = route.captured(2),
                    .destination = route.captured(3),
                    .rule = matched.isEmpty() ? route.captured(5) : matched,
                    .proxy = route.captured(6),
                    .error = {}};
  }
  if (const QRegularExpressionMatch dial = logDialPattern().match(message); dial.hasMatch())
    return LogRoute{.source = dial.captured(3),
                    .process = dial.captured(4),
                    .destination = dial.captured(5),
                    .rule = dial.captured(2),
                    .proxy = dial.captured(1),
                    .error = dial.captured(6)};
  return std::nullopt;
}

LogPayload parseLogPayload(const QString& text) {
  const QRegularExpressionMatch tagged = logTagPattern().match(text);
  if (!tagged.hasMatch()) return {.tag = {}, .message = text, .route = std::nullopt};
  QString message = tagged.captured(2);
  std::optional<LogRoute> route = parseLogRoute(message);
  return {.tag = tagged.captured(1), .message = std::move(message), .route = std::move(route)};
}

const LogPayload& LogEntry::payload() const {
  if (!_payload) _payload = parseLogPayload(QString::fromStdString(_log.payload));
  return *_payload;
}

LogEntries LogEntryKeeper::apply(const container::FixedList<models::Log>& logs) {
  if (_last && *_last == logs) return _entries;
  const std::shared_ptr<const std::vector<models::Log>> lines = logs.list();
  const std::vector<LogEntryPtr>& old = *_entries;
  // The lines the new value still shares with the last one are its first `kept`; they are the
  // last `kept` of the old entries when the value continues the last one.
  std::size_t kept = 0;
  if (_last && logs.version() >= _last->version()) {
    const auto added = std::uint64_t(logs.version() - _last->version());
    if (added < lines->size()) kept = std::min<std::size_t>(lines->size() - std::size_t(added), old.size());
    const std::size_t offset = old.size() - kept;
    for (std::size_t i = 0; i < kept; ++i)
      if (!(old[offset + i]->log() == (*lines)[i])) {
        kept = 0;
        break;
      }
  }
  auto next = std::make_shared<std::vector<LogEntryPtr>>();
  next->reserve(lines->size());
  next->insert(next->end(), old.end() - std::ptrdiff_t(kept), old.end());
  for (std::size_t i = kept; i < lines->size(); ++i) next->push_back(std::make_shared<const LogEntry>((*lines)[i], _nextKey++));
  _last = logs;
  _entries = std::move(next);
  return _entries;
}

}  // namespace korvel::screens
