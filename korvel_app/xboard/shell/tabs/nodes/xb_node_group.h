#pragma once

// One proxy group of the nodes tab: its lines as rows (one column, or two on the wide layout),
// each with its delay read-out and the check mark of the chosen line, and the group's own
// delay test above them. The rows are a virtual list: a group of thousands builds only what
// is in view.

#include <optional>
#include <string>

#include "brisel_ui/lists/brisel_list.h"
#include "korvel_app/xboard/shell/adapters/xb_nodes_adapter.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

class XbNodeGroup : public brisel::BriselListView {
 public:
  struct Props {
    XbGroupSummary group;
    int columns = 1;
    bool showDelayAction = false;
    // The line to bring into the middle of the list.
    std::optional<std::string> focusName;
    // Grows when the same line must be brought into view again.
    int focusRevision = 0;
  };

  XbNodeGroup(container::ProviderContainer& container, Props props, QWidget* parent = nullptr);
  ~XbNodeGroup() override;

  // New values for the same group (the tab makes a new group view for another group).
  void setProps(Props props);
  const Props& props() const { return _props; }

 private:
  container::ProviderContainer* _container;
  Props _props;
};

// Seconds left of the group-test cooldown shared by every group of the process; 0 before the
// first group test has ended.
int cooldownRemaining();

}  // namespace korvel::xboard
