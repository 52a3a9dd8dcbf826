#pragma once

// What the core reports besides connections: DNS queries it answered, log lines (the
// application's own share the same record) and latency results; the list states of the
// DNS-query and log views, and the facets by which those views filter their records.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/json_form.h"
#include "platform/records/record.h"

namespace korvel::models {

// One DNS query answered by the core. Only "domain", "type" and "time" are required; an
// unknown initiator reads as none.
struct DnsQuery {
  std::string domain;
  std::string type;
  std::optional<DnsQueryInitiator> initiator;
  std::string upstream;
  bool cached = false;
  List<std::string> answers;
  std::string rcode;
  std::string error;
  std::int64_t delay = 0;
  DateTime time;
  KORVEL_JSON_RECORD(DnsQuery, domain, type, initiator, upstream, cached, answers, rcode, error, delay, time)
  KORVEL_REQUIRED(domain, type, time)

  // The answer carries a response code other than "NOERROR".
  bool isFailed() const;
  // The error when there is one, else the answers joined by ", ".
  std::string resultText() const;
  // An error text, or a failed response code.
  bool isError() const { return !error.empty() || isFailed(); }
};

// The current local time as log lines carry it: "YYYY-MM-DD HH:MM:SS".
std::string logTimeStamp();

// One log line. Reading ignores the time a line carries and stamps the time of reading.
struct Log {
  LogLevel logLevel = LogLevel::info;
  std::string payload;
  std::string dateTime;
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"logLevel", "LogLevel"},
                                                                                  {"payload", "Payload"}};
  KORVEL_JSON_RECORD(Log, logLevel, payload, dateTime)

  // A line of the application's own, stamped now.
  static Log now(std::string payload, LogLevel level = LogLevel::info);
};

// The result of a latency test of one proxy; `value` (milliseconds) is empty while unknown.
struct Delay {
  std::string name;
  std::string url;
  std::optional<std::int64_t> value;
  KORVEL_JSON_RECORD(Delay, name, url, value)
  KORVEL_REQUIRED(name, url)
};

struct DnsQueriesState {
  List<DnsQuery> dnsQueries;
  std::string query;
  bool autoScrollToEnd = true;
  KORVEL_RECORD(DnsQueriesState, dnsQueries, query, autoScrollToEnd)
};

struct LogsState {
  List<Log> logs;
  std::string query;
  bool autoScrollToEnd = true;
  KORVEL_RECORD(LogsState, logs, query, autoScrollToEnd)
};

// One active filter of a record list. Prints as "RecordFilter(<kind>: <value>)".
struct RecordFilter {
  RecordFacetKind kind = RecordFacetKind::type;
  std::string value;

  friend bool operator==(const RecordFilter&, const RecordFilter&) = default;
  std::size_t contentHash() const;
  std::string toString() const;
};

// One property of a record type by which its list can be narrowed (the record filter of the
// record pages reads it).
template <class T>
struct RecordFacet {
  RecordFacetKind kind = RecordFacetKind::type;
  // A record's values; none for a record that lacks the property. A filter of this kind
  // matches when its value is among them.
  std::function<std::vector<std::string>(const T&)> valuesOf;
  // Whether the values seen in the records are offered as chips and menu entries.
  bool suggested = false;
  // Values that come first among the options, in this order.
  std::vector<std::string> presets;
  // The shown text of a value; absent, or an empty answer, shows the value itself.
  std::function<std::string(std::string_view)> valueLabel;
};

// The shown name of an initiator ("App", "Rule", "Direct", "Proxies", "Other").
std::string dnsQueryInitiatorLabel(DnsQueryInitiator initiator);

// A query's filters: its initiator, "Cache" when answered from the cache, and its response
// code when it failed.
std::vector<RecordFilter> facetFilters(const DnsQuery& query);

// Type, initiator, cache and response code; every one suggested.
const std::vector<RecordFacet<DnsQuery>>& dnsQueryFacets();
// The level, with the five level names as options.
const std::vector<RecordFacet<Log>>& logFacets();

}  // namespace korvel::models

KORVEL_MODELS_DECLARE_OWN_JSON_FORM(DnsQuery)
KORVEL_MODELS_DECLARE_OWN_JSON_FORM(Log)
