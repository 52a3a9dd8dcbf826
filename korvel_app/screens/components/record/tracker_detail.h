#pragma once

// The detail of one connection: its overview of label and value rows in three sections, and the
// sheet a row's tap opens it in.

#include <QString>
#include <QWidget>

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

// Chips, each with an optional piece kept before it on its line, wrapped into lines that
// align to the end, no wider than `setMaxWidth` allows.
class EndWrappedChips : public QWidget {
 public:
  explicit EndWrappedChips(QWidget* parent = nullptr);
  // Takes both.
  void addChip(QWidget* chip, QWidget* before = nullptr);
  void setMaxWidth(int width);
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Places (or only measures) the chips at `width`; the size used.
  QSize arrange(int width, bool place) const;
  // Each chip with the piece before it.
  std::vector<std::pair<QWidget*, QWidget*>> _hops;
  int _maxWidth = QWIDGETSIZE_MAX;
};

// The chain's proxies from the outermost group in, each a chip with an arrow before all but the
// first.
class TrackerChainView final : public EndWrappedChips {
 public:
  explicit TrackerChainView(const models::TrackerInfo& info, QWidget* parent = nullptr);
};

// The detail of a connection: its overview; it follows the inspection settings, which decide
// whether the connection's exchanges are offered.
class TrackerInfoDetailView final : public QWidget {
 public:
  TrackerInfoDetailView(container::ProviderContainer& container, models::TrackerInfo info, QWidget* parent = nullptr);
  bool offersExchanges() const { return _offersExchanges; }
  QWidget* overview() const { return _overview; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  models::TrackerInfo _info;
  QWidget* _overview;
  bool _offersExchanges = false;
  container::WidgetWatcher* _watcher;
};

// Opens a connection's detail in a clear sheet that snaps at 56.25 % and 90 % of the height,
// a page titled `title` around the detail.
void openTrackerInfoDetail(QWidget* from, container::ProviderContainer& container, const QString& title,
                           const models::TrackerInfo& info);

}  // namespace korvel::screens
