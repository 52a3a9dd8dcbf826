#include "korvel_app/xboard/shell/tabs/nodes/nodes_tab.h"

#include <utility>

namespace korvel::xboard {

NodesTab::NodesTab(container::ProviderContainer& container, Props props, QWidget* parent)
    : QWidget(parent), _container(&container), _props(std::move(props)) {}

NodesTab::~NodesTab() = default;

void NodesTab::setProps(Props props) { _props = std::move(props); }

}  // namespace korvel::xboard
