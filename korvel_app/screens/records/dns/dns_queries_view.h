#pragma once

// The DNS queries page: the queries the core reported, newest at the bottom, as cards on
// narrow windows and as a sortable table from the table width; searchable, filtered by
// facets, following the newest entry until the user scrolls away; and the core's DNS cache
// cleared from the bar.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/search_query.h"
#include "korvel_app/screens/components/record/record_feed_list.h"
#include "korvel_app/screens/components/record/record_filter.h"
#include "korvel_app/screens/components/record/record_table.h"
#include "korvel_app/screens/records/dns/dns_query_list.h"
#include "platform/base/subscription.h"

namespace brisel {
class Measure;
class ScopeWatcher;
class NullStatusSwitcher;
class ThemeData;
}  // namespace brisel
namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

class RouteMotionHoldMixin;
class Scaffold;

// The table's columns for a width: time, domain, type, "From", result, "Source" (from
// 1000 px), "Took".
std::vector<RecordColumn<DnsRecord>> dnsQueryColumns(const brisel::Measure& measure, const brisel::ThemeData& theme,
                                                     double width);
// The facets of the queries, over the page's shared records.
std::vector<RecordFacet<DnsRecord>> dnsRecordFacets();
// The scrollbar's label: the local "YYYY-MM-DD HH:MM:SS" of the record nearest to the
// fraction; none for no records.
std::optional<QString> dnsScrubLabel(const std::vector<DnsRecord>& records, double fraction);

using DnsQueryFeed = RecordFeedList<DnsRecord, std::uintptr_t>;

class DnsQueriesView : public QWidget {
 public:
  explicit DnsQueriesView(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~DnsQueriesView() override;

  DnsQueryListController& listController() const { return *_list; }
  RecordFilterController<DnsRecord>& filterController() const { return *_filter; }
  Scaffold* scaffold() const { return _scaffold; }
  RecordTableFrame<DnsRecord>* frame() const { return _frame; }
  brisel::NullStatusSwitcher* switcher() const { return _switcher; }
  // The feed shown now, null while the list is empty.
  DnsQueryFeed* feed() const { return _feed; }
  // The records that pass the search and the filters, oldest first.
  const std::shared_ptr<const std::vector<DnsRecord>>& visible() const { return _visible; }

  // The bar's action: clears the core's DNS cache and says how it went in a banner.
  QCoro::Task<> clearDnsCache();
  // The scroll box's request for the latest entries.
  void showLatest();

 private:
  void applyBuffer();
  void scheduleRefresh();
  void refreshVisible();
  void refreshMenu();
  QWidget* bodyOf(QWidget* current, const RecordTablePtr<DnsRecord>& table,
                  const std::shared_ptr<const std::vector<DnsRecord>>& records);

  container::ProviderContainer& _container;
  std::unique_ptr<DnsQueryListController> _list;
  std::shared_ptr<RecordFilterController<DnsRecord>> _filter;
  DnsQueryRecords _records;
  common::SearchTextCache<models::DnsQuery> _searchTexts;
  std::shared_ptr<const std::vector<DnsRecord>> _visible = std::make_shared<const std::vector<DnsRecord>>();
  Scaffold* _scaffold = nullptr;
  brisel::NullStatusSwitcher* _switcher = nullptr;
  RecordTableFrame<DnsRecord>* _frame = nullptr;
  QPointer<DnsQueryFeed> _feed;
  std::optional<RecordTablePtr<DnsRecord>> _builtTable;
  std::unique_ptr<RouteMotionHoldMixin> _hold;
  brisel::ScopeWatcher* _scopes = nullptr;
  bool _mobile = false;
  std::optional<bool> _desktop;
  Subscription _buffer;
  Subscription _listChanges;
  Subscription _filterChanges;
  Subscription _optionChanges;
};

}  // namespace korvel::screens
