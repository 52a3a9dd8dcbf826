#pragma once

// How the entries of the traffic-inspection exchange menu reach their actions: the resolver that
// loads the row's full exchange first, and the copy actions that warn about private data once,
// fetch a body and put the exported text on the clipboard. The screen supplies the confirmation,
// the clipboard and the message through ExchangeMenuHost.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace brisel {
struct PopupMenuItem;
}

namespace korvel::models {
struct MitmBody;
struct MitmExchange;
struct MitmModule;
}  // namespace korvel::models

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::providers {

class GlobalState;

struct ExchangeMenuHost {
  // Asks to go ahead: a title, a message and the text of the confirming action; true for yes.
  std::function<QCoro::Task<bool>(std::string title, std::string message, std::string confirmText)> confirm;
  std::function<void(std::string text)> copyText;
  // A short note to the user.
  std::function<void(std::string text)> showMessage;
};

struct ExchangeMenuContext {
  container::ProviderContainer* container = nullptr;
  GlobalState* state = nullptr;
  ExchangeMenuHost host;
};

// Turns an exchange and one of its bodies (none when it has none) into text.
using ExchangeExport = std::function<std::string(const models::MitmExchange&, const std::optional<models::MitmBody>&)>;
// Loads the row's full exchange; none when it is no longer kept.
using ExchangeLoader = std::function<QCoro::Task<std::optional<models::MitmExchange>>()>;
using ExchangeAction = std::function<QCoro::Task<void>(models::MitmExchange exchange)>;

// Unless the private-data warning was accepted in this run, asks it first (confirming with
// `title`) and stops on a no. Then, guarded under `title` (a failure is logged and shown), fetches
// the response (`response`) or request body, exports in a background worker, copies the text and
// tells "Copied successfully".
QCoro::Task<void> runConfirmedExchangeAction(ExchangeMenuContext context, models::MitmExchange exchange,
                                             std::string title, ExchangeExport exportText, bool response);

// "Copy response": the raw response with its body.
QCoro::Task<void> exchangeMenuCopyResponse(ExchangeMenuContext context, models::MitmExchange exchange);

// The menu's resolver: loads the exchange, guarded (a failure is logged and shown); when none
// comes back tells "This request is no longer kept" and runs nothing; else awaits `action`.
QCoro::Task<void> withExchange(ExchangeMenuContext context, ExchangeLoader load, ExchangeAction action);

// The screens that the exchange menu opens, given the resolved exchange.
struct ExchangeMenuScreens {
  // The one-exchange HAR export (it asks its own export warning first).
  std::function<QCoro::Task<void>(ExchangeMenuContext, models::MitmExchange)> exportHar;
  // The map local rule editor for `module` (it fetches the response body first).
  std::function<QCoro::Task<void>(ExchangeMenuContext, models::MitmExchange, models::MitmModule)> addMapLocalRule;
};

// The menu entries "Export HAR" and "Add a map local rule" (a submenu of `modules`) of one
// exchange row; both resolve the row's exchange through `withExchange` before their screen runs.
std::vector<brisel::PopupMenuItem> exchangeMenuEntries(ExchangeMenuContext context, ExchangeLoader load,
                                                       const std::vector<models::MitmModule>& modules,
                                                       ExchangeMenuScreens screens);

}  // namespace korvel::providers
