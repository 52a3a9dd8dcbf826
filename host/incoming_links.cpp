#include "host/incoming_links.h"

#include <memory>
#include <utility>

#include "korvel_app/common/link_manager.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/print.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/screens/components/dialogs.h"
#include "platform/async/detach.h"
#include "platform/async/serial_queue.h"
#include "platform/container/container.h"

namespace vornix {

std::optional<QString> linkArgument(const QStringList& arguments) {
  std::optional<QString> link;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument.startsWith(u'-')) continue;
    if (!link && korvel::common::profileUrlFromLink(argument.toStdString())) {
      link = argument;
      continue;
    }
    // Told apart only by its place: the text itself may hold a token.
    korvel::common::commonPrint().log("argument " + std::to_string(i) + " dropped: not a link of ours",
                                      korvel::common::LogLevel::warning);
  }
  return link;
}

QCoro::Task<void> addProfileFromLink(korvel::container::ProviderContainer& container,
                                     std::function<QCoro::Task<void>()> showWindow, std::string url) {
  using korvel::common::localizedText;
  if (showWindow) {
    auto showing = showWindow();
    co_await std::move(showing);
  }
  const korvel::common::TextLookup texts = korvel::l10n::appTextLookup();
  const QString title = QString::fromStdString(localizedText(texts, "addProfile", {}, "Add profile"));
  const QString message = QString::fromStdString(localizedText(
      texts, "createProfileFromUrlTip", {url}, "Do you want to create a profile from " + url + "?"));
  auto asking = korvel::screens::dialogs().showConfirm(message, {.title = title});
  const std::optional<bool> agreed = co_await std::move(asking);
  if (agreed != true) co_return;
  auto adding = container.read(korvel::providers::profilesActionProvider.notifier())->addProfileFromUrl(url);
  co_await std::move(adding);
}

void listenForLinks(korvel::container::ProviderContainer& container, std::function<QCoro::Task<void>()> showWindow) {
  // One question at a time: links that come together are asked about in turn.
  auto queue = std::make_shared<korvel::async::SerialQueue>();
  korvel::common::linkManager().listen([&container, showWindow, queue](std::string url) {
    korvel::async::detach(queue->enqueue([&container, showWindow, url]() -> QCoro::Task<void> {
      return addProfileFromLink(container, showWindow, url);
    }));
  });
}

}  // namespace vornix
