#include "korvel_app/models/common.h"

#include <ctime>

#include "platform/records/json.h"

namespace korvel::models {

// ---- DNS queries ----

bool DnsQuery::isFailed() const { return !rcode.empty() && rcode != "NOERROR"; }

std::string DnsQuery::resultText() const {
  if (!error.empty()) return error;
  std::string text;
  bool first = true;
  for (const std::string& answer : answers) {
    if (!first) text += ", ";
    text += answer;
    first = false;
  }
  return text;
}

Json DnsQuery::toJson() const { return records::recordToJson(*this); }

DnsQuery DnsQuery::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  auto initiator = json.find("initiator");
  const bool known = initiator == json.end() || initiator->is_null() ||
                     (initiator->is_string() &&
                      records::enumFromWire<DnsQueryInitiator>(initiator->get_ref<const std::string&>()));
  if (known) return records::recordFromJson<DnsQuery>(json);
  // A partial or newer report still yields a record.
  Json doc = json;
  doc.erase("initiator");
  return records::recordFromJson<DnsQuery>(doc);
}

std::string dnsQueryInitiatorLabel(DnsQueryInitiator initiator) {
  switch (initiator) {
    case DnsQueryInitiator::app: return "App";
    case DnsQueryInitiator::rule: return "Rule";
    case DnsQueryInitiator::direct: return "Direct";
    case DnsQueryInitiator::proxy: return "Proxies";
    case DnsQueryInitiator::other: return "Other";
  }
  return {};
}

std::vector<RecordFilter> facetFilters(const DnsQuery& query) {
  std::vector<RecordFilter> filters;
  if (query.initiator) filters.push_back({RecordFacetKind::initiator, dnsQueryInitiatorLabel(*query.initiator)});
  if (query.cached) filters.push_back({RecordFacetKind::cache, "Cache"});
  if (query.isFailed()) filters.push_back({RecordFacetKind::rcode, query.rcode});
  return filters;
}

const std::vector<RecordFacet<DnsQuery>>& dnsQueryFacets() {
  static const std::vector<RecordFacet<DnsQuery>> facets = [] {
    auto ofKind = [](RecordFacetKind kind) {
      return [kind](const DnsQuery& query) {
        std::vector<std::string> values;
        for (auto& filter : facetFilters(query))
          if (filter.kind == kind) values.push_back(std::move(filter.value));
        return values;
      };
    };
    std::vector<RecordFacet<DnsQuery>> list;
    list.push_back({.kind = RecordFacetKind::type,
                    .valuesOf = [](const DnsQuery& query) { return std::vector<std::string>{query.type}; },
                    .suggested = true});
    for (auto kind : {RecordFacetKind::initiator, RecordFacetKind::cache, RecordFacetKind::rcode}) {
      list.push_back({.kind = kind, .valuesOf = ofKind(kind), .suggested = true});
    }
    return list;
  }();
  return facets;
}

// ---- log lines ----

std::string logTimeStamp() {
  // Bursts of log lines share a second: format it once per second and thread.
  thread_local std::time_t cachedSecond = -1;
  thread_local std::string cachedText;
  const std::time_t now = std::time(nullptr);
  if (now != cachedSecond) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    cachedText.assign(text, n);
    cachedSecond = now;
  }
  return cachedText;
}

Log Log::now(std::string payload, LogLevel level) {
  return Log{.logLevel = level, .payload = std::move(payload), .dateTime = logTimeStamp()};
}

Json Log::toJson() const { return records::recordToJson(*this); }

Log Log::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  Log log{.dateTime = logTimeStamp()};
  if (auto level = json.find("LogLevel"); level != json.end() && !level->is_null()) {
    try {
      log.logLevel = records::decodeValue<LogLevel>(*level);
    } catch (const records::DecodeError& e) {
      throw e.within("LogLevel");
    }
  }
  if (auto payload = json.find("Payload"); payload != json.end() && !payload->is_null()) {
    try {
      log.payload = records::decodeValue<std::string>(*payload);
    } catch (const records::DecodeError& e) {
      throw e.within("Payload");
    }
  }
  return log;
}

const std::vector<RecordFacet<Log>>& logFacets() {
  static const std::vector<RecordFacet<Log>> facets = [] {
    std::vector<std::string> levels;
    for (LogLevel level : records::enumValues<LogLevel>())
      if (records::enumHasWireName(level)) levels.emplace_back(records::enumName(level));
    return std::vector<RecordFacet<Log>>{
        {.kind = RecordFacetKind::level,
         .valuesOf = [](const Log& log) { return std::vector<std::string>{std::string(records::enumName(log.logLevel))}; },
         .suggested = true,
         .presets = std::move(levels)}};
  }();
  return facets;
}

// ---- latency results and filters ----

KORVEL_RECORD_JSON_IMPL(Delay)
KORVEL_RECORD_IMPL(DnsQuery)
KORVEL_RECORD_IMPL(Log)
KORVEL_RECORD_IMPL(DnsQueriesState)
KORVEL_RECORD_IMPL(LogsState)

std::size_t RecordFilter::contentHash() const {
  return records::hashCombine(records::hashOf(kind), records::hashOf(value));
}

std::string RecordFilter::toString() const {
  return "RecordFilter(" + std::string(records::enumName(kind)) + ": " + value + ")";
}

}  // namespace korvel::models

KORVEL_MODELS_DEFINE_OWN_JSON_FORM(DnsQuery)
KORVEL_MODELS_DEFINE_OWN_JSON_FORM(Log)
