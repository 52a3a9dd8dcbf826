#pragma once

// The columns of a connections table: which a width allows, for the live feed (speeds and
// durations) and for the recent one (start times and totals), and how each cell shows a
// connection.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "brisel_ui/overlays/popup_menu_model.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/screens/components/record/record_table.h"

namespace brisel {
class ContextMenuRegion;
class Measure;
class ThemeData;
}

namespace korvel::screens {

// The destination host: the host name, else the destination address.
std::string trackerDestinationHost(const models::TrackerInfo& info);
// The process, with "(uid)" after it when the uid is not 0.
std::string trackerProcessText(const models::TrackerInfo& info);
// The rule, with "(payload)" after it when it has a payload.
std::string trackerRuleLabel(const models::TrackerInfo& info);
// The address, then ":" and the port when there is one; empty without an address.
std::string trackerAddressText(const std::string& address, const std::string& port);
// The first proxy of the chain, empty without one.
std::string trackerExitName(const models::TrackerInfo& info);

// "59 s", "1.5 min", "10 min", "1.5 h" for the time since `start`.
QString trackerDurationText(DateTime start, DateTime now);
// The local time of day of `start`: "HH:MM:SS".
QString trackerStartTimeText(DateTime start);

// A traffic column: end-aligned, `width` wide, descending first; a per-second cell adds "/s"
// and is muted at 0.
RecordColumn<models::TrackerInfo> trafficRecordColumn(
    const QString& id, const QString& label, std::function<std::int64_t(const models::TrackerInfo&)> bytesOf,
    bool perSecond = false, double width = 100);

// The columns for a table `width` wide; label widths are measured with `measure`.
std::vector<RecordColumn<models::TrackerInfo>> trackerInfoColumns(const brisel::Measure& measure,
                                                                  const brisel::ThemeData& theme, bool live,
                                                                  double width);

// The target cell: host, ":port" muted, and a "MITM" label for a decrypted connection.
class TrackerTargetText : public QWidget {
 public:
  explicit TrackerTargetText(const models::TrackerInfo& info, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _text;
  QWidget* _label = nullptr;
};

// The properties of a connection that do not change while it lives (its counters do).
bool sameTrackerIdentity(const models::TrackerInfo& a, const models::TrackerInfo& b);

// The rule cell: the rule muted, then its payload.
QWidget* trackerRuleText(const models::TrackerInfo& info);

// The exit cell: a chip with the exit's name whose tap filters the page by that proxy; empty
// without an exit.
QWidget* trackerExitChip(const models::TrackerInfo& info);

// A connection's menu: "Copy host" when it has one, "Copy destination" when it has one, and
// "Close connection" in a section of its own when `close` is given.
std::vector<brisel::PopupMenuItem> trackerInfoMenuItems(const models::TrackerInfo& info,
                                                        std::function<void(const models::TrackerInfo&)> close);

// A connection's table row: the table's cells, striped or clear, in a region that offers the
// connection's menu; a tap runs `onTap` with the connection as shown (the page opens its detail
// there).
class TrackerInfoTableRow : public QWidget {
 public:
  TrackerInfoTableRow(const models::TrackerInfo& info, const RecordTable<models::TrackerInfo>& table, bool striped,
                      std::function<void(const models::TrackerInfo&)> close,
                      std::function<void(const models::TrackerInfo&)> onTap, QWidget* parent = nullptr);
  // Shows a newer version of the same connection in place; false when the row must be made
  // again (another connection or another table).
  bool show(const models::TrackerInfo& info, const RecordTable<models::TrackerInfo>& table, bool striped);
  brisel::ContextMenuRegion& region() const { return *_region; }
  RecordTableRow& row() const { return *_row; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::shared_ptr<models::TrackerInfo> _info;
  const RecordTable<models::TrackerInfo>* _table;
  brisel::ContextMenuRegion* _region;
  RecordTableRow* _row;
};

}  // namespace korvel::screens
