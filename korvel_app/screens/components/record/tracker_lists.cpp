#include "korvel_app/screens/components/record/tracker_lists.h"

#include <unordered_map>

#include <QMarginsF>
#include <QResizeEvent>

#include "brisel_ui/lists/keyed_animated_list_view.h"
#include "korvel_app/screens/components/record/record_feed_list.h"
#include "korvel_app/screens/components/record/record_grouped_list.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_columns.h"
#include "korvel_app/screens/components/record/tracker_rows.h"

namespace korvel::screens {

namespace {

using models::TrackerInfo;

constexpr double kTrackerCardExtent = 100;
constexpr double kTrackerCardGap = 8;

double estimatedExtentOf(const TrackerRowContext& context) {
  return context.table ? context.table->rowHeight : kTrackerCardExtent;
}

// Cards keep the page's margin at the sides; table rows have their own.
QMarginsF listPaddingOf(const TrackerRowContext& context) {
  const double side = context.table ? 0 : 16;
  return {side, 4, side, 16};
}


}  // namespace

QWidget* buildTrackerInfoRow(const TrackerInfo& info, bool odd, const TrackerRowContext& context,
                             std::function<TrackerInfo()> latest) {
  const auto open = [open = context.open, title = context.detailTitle](const TrackerInfo& shown) {
    if (open) open(title, shown);
  };
  if (context.table) {
    return new TrackerInfoTableRow(info, *context.table, odd, context.close, [open, latest](const TrackerInfo& shown) {
      open(latest ? latest() : shown);
    });
  }
  return new TrackerInfoItem(info, context.live, context.close, open, std::move(latest));
}

// ---- flat ----

TrackerInfoList::TrackerInfoList(TrackerRowContext context, QWidget* parent)
    : QWidget(parent), _context(std::move(context)),
      _feed(new RecordFeedList<TrackerInfo, std::string>([](const TrackerInfo& info) { return info.id; }, {}, this)) {
  applyContext();
}

TrackerInfoList::~TrackerInfoList() = default;

void TrackerInfoList::setRecords(TrackerInfos records) { _feed->setItems(std::move(records)); }

void TrackerInfoList::setContext(TrackerRowContext context) {
  const bool table = bool(context.table);
  const bool wasTable = bool(_context.table);
  _context = std::move(context);
  if (table != wasTable) _feed->list().setSpacing(table ? 0 : kTrackerCardGap);
  applyContext();
}

void TrackerInfoList::applyContext() {
  brisel::BriselListView& list = _feed->list();
  const bool table = bool(_context.table);
  list.setSpacing(table ? 0 : kTrackerCardGap);
  list.setPadding(listPaddingOf(_context));
  list.setEstimatedItemExtent(estimatedExtentOf(_context));
  list.setItemExtent(table ? std::optional(_context.table->rowHeight) : std::nullopt);
  // Rows show the identity of a request; a table also its counters.
  if (table)
    _feed->setSameItem({});
  else
    _feed->setSameItem(sameTrackerIdentity);
  TrackerRowContext context = _context;
  context.live = false;
  context.close = {};
  _feed->setItemBuilder([context](const TrackerInfo& info, bool odd, auto latest) {
    return buildTrackerInfoRow(info, odd, context, std::move(latest));
  });
}

void TrackerInfoList::resizeEvent(QResizeEvent*) { _feed->setGeometry(rect()); }

// ---- animated ----

TrackerInfoAnimatedList::TrackerInfoAnimatedList(TrackerRowContext context, QWidget* parent)
    : QWidget(parent), _context(std::move(context)) {
  _context.live = true;
  _list = new brisel::KeyedAnimatedList<TrackerInfoRef, std::string>(
      {}, [](const TrackerInfoRef& info) { return info->id; },
      [this](const TrackerInfoRef& info) { return makeRow(*info); }, this);
  _list->setEstimatedItemExtent(estimatedExtentOf(_context));
  _list->setSpacing(_context.table ? 0 : kTrackerCardGap);
  _list->setPadding(listPaddingOf(_context));
}

TrackerInfoAnimatedList::~TrackerInfoAnimatedList() = default;

QWidget* TrackerInfoAnimatedList::makeRow(const TrackerInfo& info) {
  auto* host = new ChildHost;
  Holder& holder = _holders[info.id];
  holder.widget = host;
  holder.position = positionOf(info).value_or(0);
  holder.update = _update;
  fill(holder, info);
  return host;
}

std::optional<std::size_t> TrackerInfoAnimatedList::positionOf(const TrackerInfo& info) const {
  if (!_records || _records->empty()) return std::nullopt;
  const TrackerInfo* first = _records->data();
  const std::less<const TrackerInfo*> before;
  if (before(&info, first) || !before(&info, first + _records->size())) return std::nullopt;
  return static_cast<std::size_t>(&info - first);
}

void TrackerInfoAnimatedList::fill(Holder& holder, const TrackerInfo& info) {
  // Table rows stripe by their place in the list; cards do not stripe.
  const std::optional<std::size_t> position = positionOf(info);
  const bool odd = _context.table && position && *position % 2 == 1;
  auto* host = static_cast<ChildHost*>(holder.widget.data());
  // A table row of the same connection changes in place: remaking it costs more than the
  // rest of a poll.
  auto* row = _context.table ? dynamic_cast<TrackerInfoTableRow*>(host->child()) : nullptr;
  if (!row || !row->show(info, *_context.table, odd)) host->setChild(buildTrackerInfoRow(info, odd, _context));
  holder.shown = info;
}

void TrackerInfoAnimatedList::setRecords(const TrackerInfos& shared) {
  const std::vector<TrackerInfo>& records = *shared;
  _records = shared;
  const std::uint64_t update = ++_update;
  std::vector<std::pair<Holder*, const TrackerInfo*>> changed;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TrackerInfo& info = records[i];
    const auto it = _holders.find(info.id);
    if (it == _holders.end()) continue;
    Holder& holder = it->second;
    holder.update = update;
    const bool stripeMoved = _context.table && holder.position % 2 != i % 2;
    holder.position = i;
    if (holder.widget && (!(holder.shown == info) || stripeMoved)) changed.emplace_back(&holder, &info);
  }
  for (const auto& [holder, info] : changed) fill(*holder, *info);
  // Rows gone from the list are forgotten.
  std::erase_if(_holders, [update](const auto& entry) { return !entry.second.widget || entry.second.update != update; });
  std::vector<TrackerInfoRef> refs;
  refs.reserve(records.size());
  for (const TrackerInfo& info : records) refs.emplace_back(shared, &info);
  _list->setItems(refs);
}

void TrackerInfoAnimatedList::setContext(TrackerRowContext context) {
  context.live = true;
  // Cards under a table header, or rows of another title, are made again; a table row takes
  // new columns in place.
  const bool remake = bool(context.table) != bool(_context.table) || context.detailTitle != _context.detailTitle;
  const bool changed = remake || context.table != _context.table;
  _context = std::move(context);
  if (!changed) return;
  _list->setEstimatedItemExtent(estimatedExtentOf(_context));
  _list->setSpacing(_context.table ? 0 : kTrackerCardGap);
  _list->setPadding(listPaddingOf(_context));
  for (auto& [id, holder] : _holders) {
    if (!holder.widget) continue;
    if (remake) static_cast<ChildHost*>(holder.widget.data())->setChild(nullptr);
    // The record of the shown list where there is one, for the row's stripe.
    const bool listed = _records && holder.position < _records->size() && (*_records)[holder.position].id == id;
    fill(holder, listed ? (*_records)[holder.position] : models::TrackerInfo(holder.shown));
  }
}

void TrackerInfoAnimatedList::resizeEvent(QResizeEvent*) { _list->setGeometry(rect()); }

// ---- grouped ----

TrackerInfoGroupedList::TrackerInfoGroupedList(TrackerRowContext context, QWidget* parent)
    : QWidget(parent), _context(std::move(context)) {
  const bool live = _context.live;
  _list = new RecordGroupedList<TrackerInfo>(
      [this](const TrackerInfo& info, int index) {
        return buildTrackerInfoRow(info, index % 2 == 1, _context, [this, info] { return latestOf(info); });
      },
      estimatedExtentOf(_context), [](const RecordGroup<TrackerInfo>&) -> QWidget* { return nullptr; },
      live ? RecordGroupedList<TrackerInfo>::HeaderPart([](const RecordGroup<TrackerInfo>& group) -> QWidget* {
        std::int64_t up = 0;
        std::int64_t down = 0;
        for (const TrackerInfo& info : group.items) {
          up += info.uploadSpeed.value_or(0);
          down += info.downloadSpeed.value_or(0);
        }
        return new RecordTimestamp(trackerSpeedsText(up, down));
      })
           : RecordGroupedList<TrackerInfo>::HeaderPart(),
      this);
  _list->setPadding(listPaddingOf(_context));
}

TrackerInfoGroupedList::~TrackerInfoGroupedList() = default;

void TrackerInfoGroupedList::setGroups(std::vector<RecordGroup<TrackerInfo>> groups, models::RecordGrouping grouping) {
  _byId.reset();
  _list->setGroups(std::move(groups), grouping);
}

void TrackerInfoGroupedList::setContext(TrackerRowContext context) {
  context.live = _context.live;
  const bool remake = bool(context.table) != bool(_context.table) || context.detailTitle != _context.detailTitle;
  _context = std::move(context);
  _list->setPadding(listPaddingOf(_context));
  if (remake) _list->remakeRows();
}

TrackerInfo TrackerInfoGroupedList::latestOf(const TrackerInfo& info) {
  if (!_byId) {
    _byId.emplace();
    for (const auto& group : _list->groups())
      for (const TrackerInfo& record : group.items) _byId->emplace(record.id, record);
  }
  const auto it = _byId->find(info.id);
  return it == _byId->end() ? info : it->second;
}

void TrackerInfoGroupedList::resizeEvent(QResizeEvent*) { _list->setGeometry(rect()); }

}  // namespace korvel::screens
