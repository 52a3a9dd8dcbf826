#include "korvel_app/xboard/shell/tabs/nodes/xb_node_group.h"

#include <utility>

namespace korvel::xboard {

XbNodeGroup::XbNodeGroup(container::ProviderContainer& container, Props props, QWidget* parent)
    : brisel::BriselListView(parent), _container(&container), _props(std::move(props)) {}

XbNodeGroup::~XbNodeGroup() = default;

void XbNodeGroup::setProps(Props props) { _props = std::move(props); }

int cooldownRemaining() { return 0; }

}  // namespace korvel::xboard
