#pragma once

// The list layout of the proxies page: every group as a foldable section (its header, and its
// proxy cards in rows while unfolded) in one scrolling list of one to three columns of groups.
// Only what is in view exists: sections, headers and cards are recycled as they leave it. The
// header of an unfolded group stays pinned below the page's bar while its cards scroll under
// it. Which groups are unfolded is stored with the current profile.

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/enums.h"
#include "platform/records/collections.h"

namespace brisel {
class NullStatusSwitcher;
}

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens::proxies {

class ListHeader;
class ProxyCard;

// Where each group's top lies within its column, below the list's top inset.
struct GroupOffsets {
  List<models::Group> groups;
  std::vector<double> offsets;
  // 0 when no group has the name.
  double offsetOf(const std::string& name) const;
};
GroupOffsets groupOffsetsOf(const List<models::Group>& groups, const Set<std::string>& unfoldSet, int groupColumns,
                            int cardColumns, double extent, double headerHeight, double gap);

// The columns for the list's width.
struct ListColumns {
  double gap = 0;
  int groupColumns = 1;
  int cardColumns = 1;
};
ListColumns listColumnsOf(models::ViewMode mode, models::ProxiesLayout layout, double width, double dampedTextScale);

class ProxiesListView : public QWidget {
 public:
  explicit ProxiesListView(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~ProxiesListView() override;

  // From the last layout.
  int cardColumns() const;
  int groupColumns() const;
  double gap() const;

  double pixels() const;
  double maxScrollExtent() const;
  void jumpTo(double pixels);
  // The group's offset in scroll pixels; 0 while the list cannot scroll.
  double groupOffsetOf(const std::string& name) const;
  // The fold toggle: keeps the header in view, then stores the new unfold set.
  void toggleGroup(const std::string& name);
  // Scrolls so that the row of the group's selected proxy starts below its pinned header.
  void scrollToGroupSelected(const std::string& name);
  // Runs the group's delay test.
  void testGroupDelay(const std::string& name);

  // What is built now.
  ListHeader* headerOf(const std::string& groupName) const;
  ProxyCard* cardOf(const std::string& groupName, const std::string& proxyName) const;
  std::size_t liveCardCount() const;
  std::size_t liveHeaderCount() const;
  // The unfold animation of a group is running.
  bool isAnimating(const std::string& groupName) const;
  QWidget* viewport() const;
  brisel::NullStatusSwitcher* switcher() const { return _switcher; }
  // Lays out at once rather than on the next turn.
  void layoutNow();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Area;
  void refresh();

  container::ProviderContainer& _container;
  Area* _area;
  brisel::NullStatusSwitcher* _switcher;
  container::WidgetWatcher* _state;
};

}  // namespace korvel::screens::proxies
