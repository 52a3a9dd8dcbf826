#include "korvel_app/providers/on_demand.h"

namespace korvel::providers {

const container::NotifierProvider<LocationPermissions> locationPermissionsProvider("locationPermissionsProvider");

}  // namespace korvel::providers
