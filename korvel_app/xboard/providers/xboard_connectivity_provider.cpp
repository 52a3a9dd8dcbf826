#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"

namespace korvel::xboard {

const container::NotifierProvider<InterfaceUnavailable> interfaceUnavailableProvider("interfaceUnavailableProvider");

}  // namespace korvel::xboard
