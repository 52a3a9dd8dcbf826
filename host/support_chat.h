#pragma once

// The support chat's windows in the panel build: the module that shows them is opened on the
// chat's first use, not at start.

namespace korvel::startup {
struct XboardConfig;
}

namespace vornix {

// Gives the shared chat service the way to make its windows over the module.
void installSupportChat(const korvel::startup::XboardConfig& config);

}  // namespace vornix
