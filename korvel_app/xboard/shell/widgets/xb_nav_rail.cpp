#include "korvel_app/xboard/shell/widgets/xb_nav_rail.h"

namespace korvel::xboard {

XbBottomBar::XbBottomBar(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {}

void XbBottomBar::setSelectedIndex(int index) { _props.selectedIndex = index; }

XbNavRail::XbNavRail(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setFixedWidth(_props.width);
}

void XbNavRail::setSelectedIndex(int index) { _props.selectedIndex = index; }

}  // namespace korvel::xboard
