#pragma once

// The network settings page: the system proxy, the TUN switch and its companions, and the
// outbound connections' keep-alive. Like the other settings pages it has no save button:
// every row stores its one setting at once.

#include <QWidget>
#include <vector>

#include "korvel_app/screens/components/list_section.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {

// "Options": the TUN switch, automatic system DNS, the TUN stack and the outbound interface's
// mode, then the interface's name only while that mode is custom. The section follows that
// one condition and is made again when it changes.
class NetworkOptionsSection : public ListColumn {
 public:
  explicit NetworkOptionsSection(container::ProviderContainer& container, QWidget* parent = nullptr);
  ListSection* section() const;

 private:
  ListSectionRow* _row;
  container::WidgetWatcher* _watcher;
};

// The page's sections, top to bottom, scrolled when taller than the page.
class NetworkListView : public QWidget {
 public:
  explicit NetworkListView(container::ProviderContainer& container, QWidget* parent = nullptr);
  // In page order: "System", "Options", the TUN override entries when placed, "Outbound".
  const std::vector<QWidget*>& sections() const { return _sections; }

 private:
  std::vector<QWidget*> _sections;
};

// The page titled "Network" around the view.
QWidget* makeNetworkPage(container::ProviderContainer& container);

}  // namespace korvel::screens
