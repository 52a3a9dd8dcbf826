#pragma once

// The IP-information services the application asks for its exit address, in their seven
// answer shapes. The stand-in cannot know how the outside world sees a peer on loopback: it
// answers one documentation address with one country, and tests script the rest with faults.

#include "outside/panel/answer.h"
#include "outside/panel/routes.h"

namespace korvel::outside::panel {

// The address and country every IP-information route answers.
inline constexpr const char* kStandinExitIp = "198.51.100.24";
inline constexpr const char* kStandinExitCountry = "SG";

Answer ipInfoShape1(const PanelRequest& request, PanelState& state);
Answer ipInfoShape2(const PanelRequest& request, PanelState& state);
Answer ipInfoShape3(const PanelRequest& request, PanelState& state);
Answer ipInfoShape4(const PanelRequest& request, PanelState& state);
Answer ipInfoShape5(const PanelRequest& request, PanelState& state);
Answer ipInfoShape6(const PanelRequest& request, PanelState& state);
Answer ipInfoShape7(const PanelRequest& request, PanelState& state);

}  // namespace korvel::outside::panel
