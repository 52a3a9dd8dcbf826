#pragma once

// The panel's two start-up passes as the host runs them: the module over the process's panel
// library, its token storage over the keyring (or the user-only file when the keyring fails),
// the geo-data update over the core. Neither pass holds the window's first frame back: the
// start-up's panel phase only notes what the passes need, the first pass starts once the
// window's first frame is out and the terms are accepted (both passes reach the network), and
// the second follows the first.

namespace korvel::startup {
struct StartupHooks;
}

namespace vornix {

// Sets the start-up's panel phases.
void wirePanelStartup(korvel::startup::StartupHooks& hooks);

// The window's first frame is out (or no longer awaited): the passes may start.
void panelFrameDrawn();

// The user accepted the terms (or had before): the passes may reach the network.
void panelTermsAccepted();

}  // namespace vornix
