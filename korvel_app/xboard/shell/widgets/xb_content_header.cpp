#include "korvel_app/xboard/shell/widgets/xb_content_header.h"

namespace korvel::xboard {

XbContentHeader::XbContentHeader(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setFixedHeight(58);
}

}  // namespace korvel::xboard
