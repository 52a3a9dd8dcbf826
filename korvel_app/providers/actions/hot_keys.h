#pragma once

// What each global hotkey runs.

#include <string>

#include "korvel_app/models/enums.h"
#include "platform/container/providers.h"

namespace korvel::providers {

// The label of a hotkey action, as the hotkey settings and the tray show it.
std::string hotActionLabel(models::HotAction action);

// Starts the operation of `action` on the actions of `container`; does not wait for it.
void handleHotAction(container::ProviderContainer& container, models::HotAction action);

}  // namespace korvel::providers
