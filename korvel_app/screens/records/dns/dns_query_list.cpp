#include "korvel_app/screens/records/dns/dns_query_list.h"

#include "korvel_app/common/history_merge.h"

namespace korvel::screens {

std::vector<std::optional<std::string>> dnsQuerySearchTexts(const models::DnsQuery& query) {
  std::vector<std::optional<std::string>> texts{query.domain, query.type};
  for (const models::RecordFilter& filter : models::facetFilters(query)) texts.emplace_back(filter.value);
  texts.emplace_back(query.rcode);
  texts.emplace_back(query.upstream);
  texts.emplace_back(query.error);
  for (const std::string& answer : query.answers) texts.emplace_back(answer);
  return texts;
}

std::shared_ptr<const std::vector<DnsRecord>> DnsQueryRecords::update(
    const container::FixedList<models::DnsQuery>& buffer) {
  const auto entries = buffer.list();
  // Values of one buffer share its storage, and with it the one list of its entries.
  if (!_buffer || _buffer->list() != entries || buffer.version() < _buffer->version()) {
    _records.clear();
    _firstSerial = 0;
  }
  _buffer = buffer;
  const std::int64_t first = buffer.version() - std::int64_t(entries->size());
  while (!_records.empty() && _firstSerial < first) {
    _records.pop_front();
    ++_firstSerial;
  }
  if (_records.empty()) _firstSerial = first;
  for (std::size_t i = std::size_t(_firstSerial + std::int64_t(_records.size()) - first); i < entries->size(); ++i)
    _records.push_back(std::make_shared<const models::DnsQuery>((*entries)[i]));
  return std::make_shared<const std::vector<DnsRecord>>(_records.begin(), _records.end());
}

void DnsQueryListController::apply(const List<DnsRecord>& latest) {
  DnsQueriesState next = value();
  next.queries = next.autoScrollToEnd ? latest
                                      : common::mergeKeepingLatest(next.queries, latest, kDnsQueriesShownLimit);
  setValue(std::move(next));
}

void DnsQueryListController::followEnd(const List<DnsRecord>& latest) {
  DnsQueriesState next = value();
  next.queries = latest;
  next.autoScrollToEnd = true;
  setValue(std::move(next));
}

void DnsQueryListController::setQuery(std::string query) {
  DnsQueriesState next = value();
  next.query = std::move(query);
  setValue(std::move(next));
}

void DnsQueryListController::leaveEnd() {
  DnsQueriesState next = value();
  next.autoScrollToEnd = false;
  setValue(std::move(next));
}

}  // namespace korvel::screens
