#include "korvel_app/xboard/shell/tabs/mine/xb_site_about_rows.h"

#include <utility>

namespace korvel::xboard {

XbOfficialSiteRow::XbOfficialSiteRow(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {}
XbOfficialSiteRow::~XbOfficialSiteRow() = default;

XbAboutRow::XbAboutRow(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {}
XbAboutRow::~XbAboutRow() = default;

}  // namespace korvel::xboard
