#include "korvel_app/xboard/shell/xb_settings_page.h"

namespace korvel::xboard {

XbSettingsPage::XbSettingsPage(Props props, QWidget* parent) : QWidget(parent), _props(props) {}

}  // namespace korvel::xboard
