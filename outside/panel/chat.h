#pragma once

// The support chat service's client script, as far as the application's chat page uses it.

#include "outside/panel/answer.h"
#include "outside/panel/routes.h"

namespace korvel::outside::panel {

// GET /l.js: takes over the page's command queue `$crisp`, keeps "on" handlers, and reports a
// conversation ("session:loaded" with its id) shortly after it loads and after every
// "session:reset". The conversation id survives reloads in the page's local storage, as the
// real service keeps it; with "?silent=1" it never reports one, and with "?fail=1" it is not
// served (503), as when the service cannot be reached. Every command is kept, in order, in
// `window.__standinCrispLog`.
Answer chatScript(const PanelRequest& request, PanelState& state);

}  // namespace korvel::outside::panel
