#include "platform/http/redacted_url.h"

#include <QUrl>

#include "platform/base/redact.h"

namespace korvel::http {

std::string redactedUrl(std::string_view url) {
  std::string out(url);
  const std::size_t schemeEnd = out.find("://");
  const std::size_t authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
  if (schemeEnd != std::string::npos) {
    std::size_t authorityEnd = out.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos) authorityEnd = out.size();
    // The last "@" ends the user information: an unescaped "@" inside it is common.
    const std::size_t at = out.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at != std::string::npos && at >= authorityStart && at < authorityEnd) {
      out.replace(authorityStart, at - authorityStart, kMasked);
    }
  }
  const std::size_t fragment = out.find('#', authorityStart);
  const std::size_t query = out.find('?', authorityStart);
  if (query != std::string::npos && query < fragment) {
    const std::size_t end = fragment == std::string::npos ? out.size() : fragment;
    out.replace(query + 1, end - query - 1, kMasked);
  }
  return out;
}

std::string redactedUrl(const QUrl& url) { return redactedUrl(url.toEncoded().toStdString()); }

}  // namespace korvel::http
