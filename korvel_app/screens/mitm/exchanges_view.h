#pragma once

// The HTTP exchanges that traffic inspection recorded on one connection: a line each, in the
// core's order, refreshed while the connection can still change; a tap opens the exchange's
// page, and each line carries the exchange menu.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

#include "korvel_app/models/connection.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/resources.h"

namespace brisel {
class BriselListView;
class NullStatus;
class NullStatusSwitcher;
class ScopeWatcher;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens::mitm {

// A duration in milliseconds: "999 ms" below a second, else the seconds with one decimal and
// " s" ("1.5 s").
QString mitmDurationText(std::int64_t milliseconds);

// The title of an exchange's line: its method, a blank and its request target.
QString mitmExchangeTitle(const models::MitmExchangeSummary& summary);

// What the list shows in place of lines: the error's text; "Capture is off" for a list
// received while capture is off; the "missing" note for a connection older than the
// capture; otherwise "No HTTP requests yet".
QString mitmExchangesEmptyText(const std::optional<models::MitmExchangeList>& list, std::exception_ptr error,
                               bool missing);

class MitmExchangesView final : public QWidget {
 public:
  MitmExchangesView(container::ProviderContainer& container, models::TrackerInfo info, QWidget* parent = nullptr);

  brisel::NullStatusSwitcher* switcher() const { return _switcher; }
  brisel::BriselListView* list() const { return _list; }
  // The summaries the lines show now.
  const List<models::MitmExchangeSummary>& exchanges() const { return _exchanges; }
  bool showsMissingFooter() const { return _missing && !_exchanges.empty(); }
  QString emptyText() const { return _emptyText; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void bindRow(QWidget* row, std::size_t index);

  container::ProviderContainer& _container;
  models::TrackerInfo _info;
  List<models::MitmExchangeSummary> _exchanges;
  std::vector<models::MitmModule> _modules;
  bool _missing = false;
  QString _emptyText;
  brisel::NullStatusSwitcher* _switcher;
  brisel::BriselListView* _list;
  QWidget* _emptyHost;
  brisel::NullStatus* _empty = nullptr;
  brisel::ScopeWatcher* _paddings;
  container::WidgetWatcher* _watcher;
};

// Makes the connection detail's "HTTP requests" tab out of this list; at start-up.
void installMitmExchangesView();

}  // namespace korvel::screens::mitm
