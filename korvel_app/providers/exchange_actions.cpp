#include "korvel_app/providers/exchange_actions.h"

#include <QString>
#include <memory>

#include "brisel_ui/overlays/popup_menu_model.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/mitm_export.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/mitm.h"
#include "platform/async/background.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::providers {

namespace {

struct ExportInput {
  models::MitmExchange exchange;
  std::optional<models::MitmBody> body;
  ExchangeExport exportText;
};

struct HarInput {
  models::MitmExchange exchange;
  std::optional<models::MitmBody> request;
  std::optional<models::MitmBody> response;
  std::string version;
};

std::string text(const GlobalState& state, std::string_view key, std::string english) {
  return common::localizedText(state.texts(), key, {}, std::move(english));
}

QString menuLabel(const GlobalState& state, std::string_view key, std::string english) {
  return QString::fromStdString(text(state, key, std::move(english)));
}

// A menu entry that resolves the exchange, then runs `action` on it. A picked entry's task runs
// on by itself; the menu is gone by then.
std::function<void()> resolvingTap(const ExchangeMenuContext& context, const ExchangeLoader& load,
                                   ExchangeAction action) {
  return [context, load, action = std::move(action)] { async::detach(withExchange(context, load, action)); };
}

// "New module", then one entry per module; each hands its target to `add`.
std::vector<brisel::PopupMenuItem> ruleTargets(const ExchangeMenuContext& context, const ExchangeLoader& load,
                                               const std::vector<models::MitmModule>& modules,
                                               QCoro::Task<void> (*add)(ExchangeMenuContext, models::MitmExchange,
                                                                        std::optional<models::MitmModule>)) {
  std::vector<std::optional<models::MitmModule>> targets{std::nullopt};
  targets.insert(targets.end(), modules.begin(), modules.end());
  std::vector<brisel::PopupMenuItem> entries;
  for (std::optional<models::MitmModule>& target : targets) {
    QString label =
        target ? QString::fromStdString(target->name) : menuLabel(*context.state, "mitmNewModule", "New module");
    entries.push_back({.label = std::move(label),
                       .onTap = resolvingTap(context, load, [context, add, target](models::MitmExchange exchange) {
                         return add(context, std::move(exchange), target);
                       })});
  }
  return entries;
}

}  // namespace

QCoro::Task<bool> confirmMitmExport(ExchangeMenuContext context, std::string label) {
  container::ProviderContainer& container = *context.container;
  if (container.read(mitmExportWarnedProvider)) co_return true;
  const GlobalState& state = *context.state;
  auto asking = context.host.confirm(
      text(state, "httpExportPrivateTitle", "Contains private data"),
      text(state, "httpExportPrivate",
           "A request can carry cookies, tokens, passwords and form contents. Check what you share, and with whom."),
      std::move(label));
  const bool confirmed = co_await std::move(asking);
  if (!confirmed) co_return false;
  container.read(mitmExportWarnedProvider.notifier())->markWarned();
  co_return true;
}

QCoro::Task<void> runConfirmedExchangeAction(ExchangeMenuContext context, models::MitmExchange exchange,
                                             std::string title, ExchangeAction action) {
  auto asking = confirmMitmExport(context, title);
  if (!co_await std::move(asking)) co_return;
  auto running = context.state->safeRun<void>(
      [action = std::move(action), exchange = std::move(exchange)] { return action(exchange); },
      SafeRunOptions{.title = std::move(title)});
  co_await std::move(running);
}

QCoro::Task<void> copyExchangeText(ExchangeMenuContext context, models::MitmExchange exchange, std::string title,
                                   ExchangeExport exportText, bool response) {
  auto core = context.container->read(coreHandlerProvider);
  ExchangeMenuHost host = context.host;
  GlobalState* state = context.state;
  auto running = runConfirmedExchangeAction(
      context, std::move(exchange), std::move(title),
      [core, exportText, response, host, state](models::MitmExchange exchange) -> QCoro::Task<void> {
        auto fetching = fetchMitmBody(core, exchange, response);
        std::optional<models::MitmBody> body = co_await std::move(fetching);
        auto exporting = async::runInBackground([](ExportInput in) { return in.exportText(in.exchange, in.body); },
                                                ExportInput{std::move(exchange), std::move(body), exportText});
        std::optional<std::string> exported = co_await std::move(exporting);
        if (!exported) co_return;
        host.copyText(std::move(*exported));
        host.showMessage(text(*state, "copySuccess", "Copied successfully"));
      });
  co_await std::move(running);
}

QCoro::Task<void> exportExchangeHar(ExchangeMenuContext context, models::MitmExchange exchange) {
  auto core = context.container->read(coreHandlerProvider);
  ExchangeMenuHost host = context.host;
  GlobalState* state = context.state;
  auto running = runConfirmedExchangeAction(
      context, std::move(exchange), text(*state, "exportHar", "Export HAR"),
      [core, host, state](models::MitmExchange exchange) -> QCoro::Task<void> {
        const std::string version = state->packageInfo().version;
        // Both fetches start before either is awaited.
        auto request = fetchMitmBody(core, exchange, false);
        auto response = fetchMitmBody(core, exchange, true);
        HarInput input{.exchange = exchange, .request = {}, .response = {}, .version = version};
        input.request = co_await std::move(request);
        input.response = co_await std::move(response);
        auto building = async::runInBackground(
            [](HarInput in) { return common::mitmHar(in.exchange, in.request, in.response, in.version); },
            std::move(input));
        std::string document = co_await std::move(building);
        auto saving = host.saveFile(common::mitmHarFileName(exchange), std::move(document));
        if (!co_await std::move(saving)) co_return;
        host.showMessage(text(*state, "exportSuccess", "Export successful"));
      });
  co_await std::move(running);
}

QCoro::Task<void> addExchangeRejectRule(ExchangeMenuContext context, models::MitmExchange exchange,
                                        std::optional<models::MitmModule> module) {
  const std::string& url = exchange.originalUrl.empty() ? exchange.url : exchange.originalUrl;
  auto opening = context.host.openRuleEditor(std::move(module), kRejectRuleSection, common::rejectRuleLine(url), {});
  co_await std::move(opening);
}

QCoro::Task<void> addExchangeMapLocalRule(ExchangeMenuContext context, models::MitmExchange exchange,
                                          std::optional<models::MitmModule> module) {
  auto core = context.container->read(coreHandlerProvider);
  auto fetching = context.state->safeRun<std::optional<models::MitmBody>>(
      [core, exchange] { return fetchMitmBody(core, exchange, true); },
      SafeRunOptions{.title = text(*context.state, "mitmAddMapLocalRule", "Add a map local rule")});
  const std::optional<std::optional<models::MitmBody>> body = co_await std::move(fetching);
  // A failed fetch was shown already.
  if (!body) co_return;
  const std::string bytes = common::mapLocalBodyBytes(*body);
  std::optional<std::string> fileName;
  RuleAttachments attachments;
  if (!bytes.empty()) {
    std::vector<std::string> taken;
    if (module)
      for (const auto& [name, stored] : module->resources) taken.push_back(name);
    fileName = common::bodyFileNameFor(exchange.url, Set<std::string>(std::move(taken)));
    attachments.emplace_back(*fileName, QByteArray::fromStdString(bytes));
  }
  std::string line = common::mapLocalRuleLine(
      exchange.url, common::headerValue(exchange.responseHeader, "Content-Type"), fileName, exchange.status);
  auto opening =
      context.host.openRuleEditor(std::move(module), kMapLocalRuleSection, std::move(line), std::move(attachments));
  co_await std::move(opening);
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
                                                       const ExchangeMenuFacts& facts,
                                                       const std::vector<models::MitmModule>& localModules) {
  const GlobalState& state = *context.state;
  std::vector<brisel::PopupMenuItem> entries;
  entries.push_back({.label = menuLabel(state, "copyLink", "Copy link"), .onTap = [context, url = facts.url] {
                       context.host.copyText(url);
                       context.host.showMessage(text(*context.state, "copySuccess", "Copied successfully"));
                     }});
  // A copy entry: its label is also the warning's confirm text and the failure's title.
  const auto copyEntry = [&](std::string_view key, std::string english, ExchangeExport exportText, bool response) {
    std::string title = text(state, key, std::move(english));
    QString label = QString::fromStdString(title);
    entries.push_back(
        {.label = std::move(label),
         .onTap = resolvingTap(context, load, [context, title, exportText, response](models::MitmExchange exchange) {
           return copyExchangeText(context, std::move(exchange), title, exportText, response);
         })});
  };
  copyEntry("copyAsCurl", "Copy as cURL", &common::mitmCurl, false);
  copyEntry("copyRequest", "Copy request", &common::mitmRawRequest, false);
  if (facts.status != 0) copyEntry("copyResponse", "Copy response", &common::mitmRawResponse, true);
  if (!facts.pending && facts.responseSize > 0) {
    copyEntry(
        "copyResponseBody", "Copy response body",
        [](const models::MitmExchange&, const std::optional<models::MitmBody>& body) -> std::optional<std::string> {
          if (!body) return std::nullopt;
          return common::mitmBodyCopyText(*body);
        },
        true);
  }
  entries.push_back({.label = menuLabel(state, "exportHar", "Export HAR"),
                     .onTap = resolvingTap(context, load, [context](models::MitmExchange exchange) {
                       return exportExchangeHar(context, std::move(exchange));
                     })});
  entries.push_back({.label = menuLabel(state, "mitmAddRejectRule", "Add a reject rule"),
                     .section = brisel::PopupMenuSection{},
                     .children = ruleTargets(context, load, localModules, &addExchangeRejectRule)});
  if (!facts.pending && facts.status != 0) {
    entries.push_back({.label = menuLabel(state, "mitmAddMapLocalRule", "Add a map local rule"),
                       .children = ruleTargets(context, load, localModules, &addExchangeMapLocalRule)});
  }
  return entries;
}

}  // namespace korvel::providers
