#pragma once

// A connection as a row of a list: its header (the start, the network, the inspection mark
// and, for a live connection, its speeds), its body (destination, the path through rule and
// proxies, process and source), and its menu.

#include <QWidget>

#include <functional>

#include "korvel_app/models/connection.h"

namespace brisel {
class ContextMenuRegion;
}

namespace korvel::screens {

class RecordListItem;

// The body of a connection row: the destination host with its port (and the address after it
// when the host is a name), the rule and the proxies of the chain from the outermost group in,
// and the process and source. A tap on a proxy filters the page by it.
class TrackerInfoBody : public QWidget {
 public:
  explicit TrackerInfoBody(const models::TrackerInfo& info, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<QWidget*> _lines;
};

// One connection of a list. `live`: the header shows how long ago it started and its speeds;
// otherwise its start time. `close` puts "Close connection" in its menu; a tap runs `onTap`
// with the newest version of the connection that `latest` gives (the row's own without it).
class TrackerInfoItem : public QWidget {
 public:
  TrackerInfoItem(const models::TrackerInfo& info, bool live, std::function<void(const models::TrackerInfo&)> close,
                  std::function<void(const models::TrackerInfo&)> onTap,
                  std::function<models::TrackerInfo()> latest = {}, QWidget* parent = nullptr);
  brisel::ContextMenuRegion& region() const { return *_region; }
  RecordListItem& item() const { return *_item; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  brisel::ContextMenuRegion* _region;
  RecordListItem* _item;
};

// "↑ 1.5KB/s   ↓ 20KB/s": the speeds of connections summed, a missing one counted 0.
QString trackerSpeedsText(std::int64_t upload, std::int64_t download);

}  // namespace korvel::screens
