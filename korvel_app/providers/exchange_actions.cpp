#include "korvel_app/providers/exchange_actions.h"

#include <QString>

#include "brisel_ui/overlays/popup_menu_model.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/mitm_export.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/mitm.h"
#include "platform/async/background.h"
#include "platform/container/container.h"

namespace korvel::providers {

namespace {

struct ExportInput {
  models::MitmExchange exchange;
  std::optional<models::MitmBody> body;
  ExchangeExport exportText;
};

std::string text(const GlobalState& state, std::string_view key, std::string english) {
  return common::localizedText(state.texts(), key, {}, std::move(english));
}

}  // namespace

QCoro::Task<void> runConfirmedExchangeAction(ExchangeMenuContext context, models::MitmExchange exchange,
                                             std::string title, ExchangeExport exportText, bool response) {
  container::ProviderContainer& container = *context.container;
  GlobalState& state = *context.state;
  if (!container.read(mitmExportWarnedProvider)) {
    auto asking = context.host.confirm(
        text(state, "httpExportPrivateTitle", "Contains private data"),
        text(state, "httpExportPrivate",
             "A request can carry cookies, tokens, passwords and form contents. Check what you share, and with whom."),
        title);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed) co_return;
    container.read(mitmExportWarnedProvider.notifier())->markWarned();
  }
  auto core = container.read(coreHandlerProvider);
  auto running = state.safeRun<void>(
      [core, exchange, exportText, response, host = context.host, &state]() -> QCoro::Task<void> {
        auto fetching = fetchMitmBody(core, exchange, response);
        std::optional<models::MitmBody> body = co_await std::move(fetching);
        auto exporting = async::runInBackground(
            [](ExportInput in) { return in.exportText(in.exchange, in.body); },
            ExportInput{exchange, std::move(body), exportText});
        std::string exported = co_await std::move(exporting);
        host.copyText(std::move(exported));
        host.showMessage(text(state, "copySuccess", "Copied successfully"));
      },
      SafeRunOptions{.title = title});
  co_await std::move(running);
}

QCoro::Task<void> exchangeMenuCopyResponse(ExchangeMenuContext context, models::MitmExchange exchange) {
  std::string title = text(*context.state, "copyResponse", "Copy response");
  auto running = runConfirmedExchangeAction(std::move(context), std::move(exchange), std::move(title),
                                            &common::mitmRawResponse, true);
  co_await std::move(running);
}

QCoro::Task<void> withExchange(ExchangeMenuContext context, ExchangeLoader load, ExchangeAction action) {
  GlobalState& state = *context.state;
  auto loading = state.safeRun<std::optional<models::MitmExchange>>(std::move(load));
  std::optional<std::optional<models::MitmExchange>> loaded = co_await std::move(loading);
  // A failed load was shown already.
  if (!loaded) co_return;
  if (!*loaded) {
    context.host.showMessage(text(state, "httpRequestCleared", "This request is no longer kept"));
    co_return;
  }
  auto acting = action(std::move(**loaded));
  co_await std::move(acting);
}

std::vector<brisel::PopupMenuItem> exchangeMenuEntries(ExchangeMenuContext context, ExchangeLoader load,
                                                       const std::vector<models::MitmModule>& modules,
                                                       ExchangeMenuScreens screens) {
  const GlobalState& state = *context.state;
  std::vector<brisel::PopupMenuItem> entries;
  // A picked entry's task runs on by itself; the menu is gone by then.
  entries.push_back({.label = QString::fromStdString(text(state, "exportHar", "Export HAR")),
                     .onTap = [context, load, exportHar = screens.exportHar] {
                       withExchange(context, load, [context, exportHar](models::MitmExchange exchange) {
                         return exportHar(context, std::move(exchange));
                       });
                     }});
  brisel::PopupMenuItem mapLocal{
      .label = QString::fromStdString(text(state, "mitmAddMapLocalRule", "Add a map local rule"))};
  for (const models::MitmModule& module : modules) {
    mapLocal.children.push_back(
        {.label = QString::fromStdString(module.name),
         .onTap = [context, load, module, add = screens.addMapLocalRule] {
           withExchange(context, load, [context, module, add](models::MitmExchange exchange) {
             return add(context, std::move(exchange), module);
           });
         }});
  }
  entries.push_back(std::move(mapLocal));
  return entries;
}

}  // namespace korvel::providers
