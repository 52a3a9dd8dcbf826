#pragma once

// The detail of one connection: its overview of label and value rows in three sections, the
// recorded HTTP exchanges of an inspected connection, and the sheet a row's tap opens it in.

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/connection.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}

namespace korvel::screens {

// One section of the overview: its title and its (label, value) pairs in order; a pair whose
// value is empty is not shown.
struct TrackerOverviewSection {
  QString title;
  std::vector<std::pair<QString, QString>> rows;
};

// The basic info, the address and the proxies of a connection; the proxies' last row, the
// chain, is not among the pairs: it is always shown, as chips.
std::vector<TrackerOverviewSection> trackerOverviewSections(const models::TrackerInfo& info);

// Whether the connection's recorded HTTP exchanges can be shown: it was decrypted, and the
// inspection is on and capturing.
bool trackerOffersExchanges(const models::TrackerInfo& info, const models::Mitm& inspection);

// Runs of widgets, each kept on one line, wrapped into lines that align to the end, no wider
// than `setMaxWidth` allows. Takes the widgets.
class WrappedRuns : public QWidget {
 public:
  struct Gaps {
    int gap = 4;
    int lineGap = 4;
  };
  WrappedRuns(std::vector<std::vector<QWidget*>> runs, Gaps gaps, QWidget* parent = nullptr);
  void setMaxWidth(int width);
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Places (or only measures) the runs at `width`; the size used.
  QSize arrange(int width, bool place) const;
  std::vector<std::vector<QWidget*>> _runs;
  Gaps _gaps;
  int _maxWidth = QWIDGETSIZE_MAX;
};

// The chain's proxies from the outermost group in, each a chip with an arrow before all but the
// first.
class TrackerChainView final : public WrappedRuns {
 public:
  explicit TrackerChainView(const models::TrackerInfo& info, QWidget* parent = nullptr);
};

class DetailTabs;

// Makes the list of a connection's recorded exchanges. Traffic inspection sets it at start-up,
// so that the connection views need not depend on it.
using TrackerExchangesViewBuilder = std::function<QWidget*(container::ProviderContainer&, const models::TrackerInfo&)>;
void setTrackerExchangesViewBuilder(TrackerExchangesViewBuilder builder);

// The detail of a connection: the overview tab and, while the connection's exchanges are
// offered (it follows the inspection settings), the "HTTP requests" tab.
class TrackerInfoDetailView final : public QWidget {
 public:
  TrackerInfoDetailView(container::ProviderContainer& container, models::TrackerInfo info, QWidget* parent = nullptr);
  bool offersExchanges() const { return _offersExchanges; }
  DetailTabs* tabs() const { return _tabs; }

  // As tall as its tabs: the sheet it opens in fits it.
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshTabs();

  container::ProviderContainer& _container;
  models::TrackerInfo _info;
  DetailTabs* _tabs;
  bool _offersExchanges = false;
  container::WidgetWatcher* _watcher;
};

// Opens a connection's detail in a clear sheet that snaps at 56.25 % and 90 % of the height,
// a page titled `title` around the detail.
void openTrackerInfoDetail(QWidget* from, container::ProviderContainer& container, const QString& title,
                           const models::TrackerInfo& info);

}  // namespace korvel::screens
