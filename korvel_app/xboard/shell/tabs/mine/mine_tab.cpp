#include "korvel_app/xboard/shell/tabs/mine/mine_tab.h"

#include <utility>

namespace korvel::xboard {

MineTab::MineTab(container::ProviderContainer& container, Props props, QWidget* parent)
    : QWidget(parent), _container(&container), _props(std::move(props)) {}

MineTab::~MineTab() = default;

void MineTab::setProps(Props props) { _props = std::move(props); }

}  // namespace korvel::xboard
