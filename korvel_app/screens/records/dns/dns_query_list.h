#pragma once

// What the DNS queries page keeps apart from its widgets: the queries it shows as shared
// records (a record's identity is its pointer, so that the feed and the merge can tell one
// query from an equal one), the search texts of a query, and the list state with its rule for
// taking in a new list from the core's buffer.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/motion/change_notifier.h"
#include "korvel_app/models/common.h"
#include "platform/container/fixed_list.h"
#include "platform/records/collections.h"

namespace korvel::screens {

using DnsRecord = std::shared_ptr<const models::DnsQuery>;

// The most queries the page keeps while the user reads older ones.
inline constexpr std::size_t kDnsQueriesShownLimit = 3000;

// The domain, the type, the facet values, the response code, the upstream, the error and
// every answer.
std::vector<std::optional<std::string>> dnsQuerySearchTexts(const models::DnsQuery& query);

// Gives each query of the core's buffer one shared record for as long as it stays in the
// buffer. The buffer only ever appends, so the n-th query ever added keeps its place in the
// count whatever the ring drops; a buffer replaced by a fresh one starts a new count.
class DnsQueryRecords {
 public:
  std::shared_ptr<const std::vector<DnsRecord>> update(const container::FixedList<models::DnsQuery>& buffer);

 private:
  std::optional<container::FixedList<models::DnsQuery>> _buffer;
  std::deque<DnsRecord> _records;
  std::int64_t _firstSerial = 0;
};

struct DnsQueriesState {
  List<DnsRecord> queries;
  std::string query;
  bool autoScrollToEnd = true;
  bool operator==(const DnsQueriesState&) const = default;
};

// The queries on the page, the search text and whether the view follows the newest entry.
class DnsQueryListController : public brisel::ValueNotifier<DnsQueriesState> {
 public:
  // A new list from the buffer: taken whole while following the end; else the entries that
  // left the buffer stay in front of it, up to the newest kDnsQueriesShownLimit.
  void apply(const List<DnsRecord>& latest);
  // The latest list, following the end again.
  void followEnd(const List<DnsRecord>& latest);
  void setQuery(std::string query);
  void leaveEnd();
};

}  // namespace korvel::screens
