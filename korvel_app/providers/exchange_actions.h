#pragma once

// The traffic-inspection exchange menu and the actions behind its entries: the resolver that
// loads the row's full exchange first, the private-data warning asked once per run, the copy
// and HAR export flows that fetch bodies and build their texts in background workers, and the
// reject and map local rules handed to the module editor. The screen supplies the
// confirmation, the clipboard, messages, the save dialog and the editor through
// ExchangeMenuHost.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// Files that travel with a new rule to the module: each name with its bytes, in order.
using RuleAttachments = std::vector<std::pair<std::string, QByteArray>>;

struct ExchangeMenuHost {
  // Asks to go ahead: a title, a message and the text of the confirming action; true for yes.
  std::function<QCoro::Task<bool>(std::string title, std::string message, std::string confirmText)> confirm;
  std::function<void(std::string text)> copyText;
  // A short note to the user.
  std::function<void(std::string text)> showMessage;
  // Offers `bytes` for saving as a file named `name`; true once written, false when cancelled.
  std::function<QCoro::Task<bool>(std::string name, std::string bytes)> saveFile;
  // Adds `line` to `section` of `module` (a new module without one) in the module editor.
  std::function<QCoro::Task<void>(std::optional<models::MitmModule> module, std::string section, std::string line,
                                  RuleAttachments attachments)>
      openRuleEditor;
};

struct ExchangeMenuContext {
  container::ProviderContainer* container = nullptr;
  GlobalState* state = nullptr;
  ExchangeMenuHost host;
};

// What the menu knows of its exchange before loading it.
struct ExchangeMenuFacts {
  bool pending = false;
  std::int64_t responseSize = 0;
  std::int64_t status = 0;
  std::string url;
};

// Turns an exchange and one of its bodies (none when it has none) into text; none copies nothing.
using ExchangeExport =
    std::function<std::optional<std::string>(const models::MitmExchange&, const std::optional<models::MitmBody>&)>;
// Loads the row's full exchange; none when it is no longer kept.
using ExchangeLoader = std::function<QCoro::Task<std::optional<models::MitmExchange>>()>;
using ExchangeAction = std::function<QCoro::Task<void>(models::MitmExchange exchange)>;

// The sections that rules made from an exchange go to.
inline constexpr const char* kRejectRuleSection = "URL Rewrite";
inline constexpr const char* kMapLocalRuleSection = "Map Local";

// Unless the private-data warning was accepted in this run, asks it (confirming with `label`);
// a yes is remembered for the run. Whether to go ahead.
QCoro::Task<bool> confirmMitmExport(ExchangeMenuContext context, std::string label);

// After the warning, runs `action` on the exchange guarded under `title` (a failure is logged
// and shown); a declined warning runs nothing.
QCoro::Task<void> runConfirmedExchangeAction(ExchangeMenuContext context, models::MitmExchange exchange,
                                             std::string title, ExchangeAction action);

// After the warning, fetches the response (`response`) or request body, exports it in a
// background worker, copies the text and tells "Copied successfully"; guarded under `title`.
QCoro::Task<void> copyExchangeText(ExchangeMenuContext context, models::MitmExchange exchange, std::string title,
                                   ExchangeExport exportText, bool response);

// After the warning, fetches both bodies at once, builds the HAR document in a background
// worker and offers it for saving; "Export successful" once written.
QCoro::Task<void> exportExchangeHar(ExchangeMenuContext context, models::MitmExchange exchange);

// A reject rule for the exchange's original URL (its URL without one) into `module`.
QCoro::Task<void> addExchangeRejectRule(ExchangeMenuContext context, models::MitmExchange exchange,
                                        std::optional<models::MitmModule> module);
// A map local rule answering the URL with the recorded response; a usable body travels along
// under a file name the module does not use yet.
QCoro::Task<void> addExchangeMapLocalRule(ExchangeMenuContext context, models::MitmExchange exchange,
                                          std::optional<models::MitmModule> module);

// The menu's resolver: loads the exchange, guarded (a failure is logged and shown); when none
// comes back tells "This request is no longer kept" and runs nothing; else awaits `action`.
QCoro::Task<void> withExchange(ExchangeMenuContext context, ExchangeLoader load, ExchangeAction action);

// The whole exchange menu of one row: the copy and export entries, then the rule entries with
// their target submenus ("New module", then `localModules` in order). Every entry but
// "Copy link" resolves the exchange through `withExchange` first.
std::vector<brisel::PopupMenuItem> exchangeMenuEntries(ExchangeMenuContext context, ExchangeLoader load,
                                                       const ExchangeMenuFacts& facts,
                                                       const std::vector<models::MitmModule>& localModules);

}  // namespace korvel::providers
