#include "platform/base/redact.h"

#include <array>
#include <cctype>

namespace korvel {

bool isSecretKey(std::string_view key) {
  std::string folded;
  folded.reserve(key.size());
  for (char c : key) {
    if (c == '-' || c == '_') continue;
    folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  static constexpr std::array<std::string_view, 9> kParts = {
      "password", "passwd", "secret", "token", "credential", "privatekey", "presharedkey", "uuid", "authorization"};
  for (std::string_view part : kParts)
    if (folded.find(part) != std::string::npos) return true;
  // Proxy options of these bare names are secrets too: a protocol's key, an mKCP seed, the
  // obfuscation password of hysteria.
  static constexpr std::array<std::string_view, 8> kWhole = {"auth", "authstr", "authentication", "psk",
                                                             "cookie", "key", "seed", "obfs"};
  for (std::string_view whole : kWhole)
    if (folded == whole) return true;
  return false;
}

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

bool isUrlKey(std::string_view key) {
  if (key == "url" || key == "uri") return true;
  for (std::string_view suffix : {"Url", "Uri", "URL"}) {
    if (key.size() > suffix.size() && key.ends_with(suffix)) return true;
  }
  return false;
}

std::string withoutQuotedInput(std::string_view parserMessage) {
  static constexpr std::string_view kQuote = "; last read: '";
  const auto start = parserMessage.find(kQuote);
  if (start == std::string_view::npos) return std::string(parserMessage);
  // The quoted input may hold quotes itself: it ends where the parser's next clause begins.
  static constexpr std::string_view kNext = "'; ";
  const auto next = parserMessage.find(kNext, start + kQuote.size());
  std::string out(parserMessage.substr(0, start));
  if (next != std::string_view::npos) out += parserMessage.substr(next + 1);
  return out;
}

}  // namespace korvel
