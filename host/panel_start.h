#pragma once

// The panel's two start-up passes as the host runs them: the module over the process's panel
// library, its token storage over the keyring (or the user-only file when the keyring fails),
// the geo-data update over the core. Neither pass holds the window's first frame back: the
// first starts beside the root view, the token's keyring calls wait for the first frame, and
// the second pass follows the first.

namespace korvel::startup {
struct StartupHooks;
}

namespace vornix {

// Sets the start-up's panel phases.
void wirePanelStartup(korvel::startup::StartupHooks& hooks);

// From now on the token storage reaches the keyring; held until then.
void releasePanelKeyring();

}  // namespace vornix
