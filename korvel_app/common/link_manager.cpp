#include "korvel_app/common/link_manager.h"

#include <QUrl>
#include <QUrlQuery>

#include "korvel_app/common/print.h"

namespace korvel::common {

namespace {

constexpr QLatin1StringView kInstallConfig("install-config");

// What a log line may say of a link: its scheme and host, never its query (tokens go there).
std::string linkOutline(std::string_view link) {
  const QUrl url(QString::fromUtf8(link.substr(0, kMaxLinkLength)), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return "(not a URL)";
  return (url.scheme() + QStringLiteral("://") + url.host() + QStringLiteral("…")).toStdString();
}

}  // namespace

std::optional<std::string> profileUrlFromLink(std::string_view link) {
  if (link.empty() || link.size() > kMaxLinkLength) return std::nullopt;
  const QUrl url(QString::fromUtf8(link), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1StringView(kLinkScheme.data(), qsizetype(kLinkScheme.size())) || url.host() != kInstallConfig) {
    return std::nullopt;
  }
  const QList<QString> values = QUrlQuery(url).allQueryItemValues(QStringLiteral("url"), QUrl::FullyDecoded);
  // Two URLs would leave it to chance which one is added.
  if (values.size() != 1) return std::nullopt;
  const QUrl profile(values.front(), QUrl::StrictMode);
  const QString scheme = profile.scheme();
  if (!profile.isValid() || (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https")) ||
      profile.host().isEmpty()) {
    return std::nullopt;
  }
  return values.front().toStdString();
}

void LinkManager::deliver(std::string uri) {
  if (!profileUrlFromLink(uri)) {
    commonPrint().log("incoming link dropped, not one of ours: " + linkOutline(uri), LogLevel::warning);
    return;
  }
  commonPrint().log("incoming link: " + linkOutline(uri), LogLevel::info);
  if (_subscription.active()) return _links.add(uri);
  if (_waiting.size() == kMaxWaiting) {
    commonPrint().log("incoming link dropped, too many waiting: " + linkOutline(_waiting.front()),
                      LogLevel::warning);
    _waiting.pop_front();
  }
  _waiting.push_back(std::move(uri));
}

void LinkManager::listen(std::function<void(std::string profileUrl)> handler) {
  const auto take = [handler](const std::string& uri) {
    if (std::optional<std::string> url = profileUrlFromLink(uri)) handler(std::move(*url));
  };
  _subscription = _links.stream().listen({.onData = take});
  for (std::deque<std::string> waiting = std::exchange(_waiting, {}); const std::string& uri : waiting) take(uri);
}

void LinkManager::destroy() { _subscription.cancel(); }

LinkManager& linkManager() {
  static LinkManager instance;
  return instance;
}

}  // namespace korvel::common
