#include "korvel_app/models/web_url.h"

#include <QString>
#include <string>

namespace korvel::models {

namespace {

std::optional<QUrl> acceptedWebUrl(const QUrl& url) {
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme();
  if (scheme != "http" && scheme != "https" && scheme != "ftp") return std::nullopt;
  if (url.host().isEmpty()) return std::nullopt;
  return url;
}

QUrl strictUrl(std::string_view text) {
  return QUrl(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
}

}  // namespace

std::optional<QUrl> parseWebUrl(std::string_view text) {
  if (auto url = acceptedWebUrl(strictUrl(text))) return url;
  const std::size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  const std::size_t start = schemeEnd + 3;
  std::size_t end = text.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = text.size();
  const std::size_t lastAt = text.substr(0, end).rfind('@');
  if (lastAt == std::string_view::npos || lastAt < start) return std::nullopt;
  std::string escaped(text.substr(0, start));
  for (std::size_t i = start; i < lastAt; ++i) escaped += text[i] == '@' ? std::string("%40") : std::string(1, text[i]);
  escaped += text.substr(lastAt);
  return acceptedWebUrl(strictUrl(escaped));
}

}  // namespace korvel::models
