#pragma once

// The connection lists of the requests page and the dashboard: the flat feed of recent
// requests, the animated list of running connections, and the grouped list; each shows rows, or
// a table's rows when it is given one.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/models/connection.h"
#include "korvel_app/screens/components/record/record_filter.h"
#include "korvel_app/screens/components/record/record_table.h"

namespace brisel {
template <class T, class Key>
class KeyedAnimatedList;
}

namespace korvel::screens {

template <class T, class Key>
class RecordFeedList;
template <class T>
class RecordGroupedList;

using TrackerInfos = std::shared_ptr<const std::vector<models::TrackerInfo>>;
// One connection of a shared list, keeping the list alive.
using TrackerInfoRef = std::shared_ptr<const models::TrackerInfo>;

// What every row of a list is made with.
struct TrackerRowContext {
  // The detail sheet's title ("Connection details", "Request details").
  QString detailTitle;
  bool live = false;
  // Given by the live feed only.
  std::function<void(const models::TrackerInfo&)> close;
  // The table's rows, none for rows.
  RecordTablePtr<models::TrackerInfo> table;
  // What a tap opens, with the newest version of the connection.
  std::function<void(const QString& detailTitle, const models::TrackerInfo&)> open;
};

// A row, or with a table a table row, of a connection; `odd` stripes table rows.
QWidget* buildTrackerInfoRow(const models::TrackerInfo& info, bool odd, const TrackerRowContext& context,
                             std::function<models::TrackerInfo()> latest = {});

// The recent requests: a newest-first feed keyed by id; without a table only a change of a
// connection's identity builds its row again.
class TrackerInfoList final : public QWidget {
 public:
  explicit TrackerInfoList(TrackerRowContext context, QWidget* parent = nullptr);
  ~TrackerInfoList() override;
  void setRecords(TrackerInfos records);
  // Another table or title: every row is made again.
  void setContext(TrackerRowContext context);
  RecordFeedList<models::TrackerInfo, std::string>& feed() const { return *_feed; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyContext();
  TrackerRowContext _context;
  RecordFeedList<models::TrackerInfo, std::string>* _feed;
};

// The running connections: rows enter, leave and move animated; a row whose connection
// changed is made again.
class TrackerInfoAnimatedList final : public QWidget {
 public:
  explicit TrackerInfoAnimatedList(TrackerRowContext context, QWidget* parent = nullptr);
  ~TrackerInfoAnimatedList() override;
  // The rows share the records rather than copying them.
  void setRecords(const TrackerInfos& records);
  // Another table (the window widened into one, or its columns moved) or title: the rows
  // made so far show it too.
  void setContext(TrackerRowContext context);
  brisel::KeyedAnimatedList<TrackerInfoRef, std::string>& list() const { return *_list; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // A row made so far: what it shows, and where its connection stood at the last update.
  struct Holder {
    QPointer<QWidget> widget;
    models::TrackerInfo shown;
    std::size_t position = 0;
    std::uint64_t update = 0;
  };

  QWidget* makeRow(const models::TrackerInfo& info);
  void fill(Holder& holder, const models::TrackerInfo& info);
  // The place of a record of the shown list; none for one of an older list (a row leaving).
  std::optional<std::size_t> positionOf(const models::TrackerInfo& info) const;

  TrackerRowContext _context;
  brisel::KeyedAnimatedList<TrackerInfoRef, std::string>* _list;
  // Only the rows made are tracked: a poll brings thousands of connections, a window shows
  // a few dozen.
  std::unordered_map<std::string, Holder> _holders;
  std::uint64_t _update = 0;
  TrackerInfos _records;
};

// Connections under group headers; for the live feed a header sums its group's speeds.
class TrackerInfoGroupedList final : public QWidget {
 public:
  explicit TrackerInfoGroupedList(TrackerRowContext context, QWidget* parent = nullptr);
  ~TrackerInfoGroupedList() override;
  void setGroups(std::vector<RecordGroup<models::TrackerInfo>> groups, models::RecordGrouping grouping);
  // Another table or title for the rows made from now on; between table and cards every row
  // is made again, and the groups start folded.
  void setContext(TrackerRowContext context);
  RecordGroupedList<models::TrackerInfo>& list() const { return *_list; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The newest version of a connection among all groups, built on first need.
  models::TrackerInfo latestOf(const models::TrackerInfo& info);

  TrackerRowContext _context;
  RecordGroupedList<models::TrackerInfo>* _list;
  std::optional<std::map<std::string, models::TrackerInfo>> _byId;
};

}  // namespace korvel::screens
