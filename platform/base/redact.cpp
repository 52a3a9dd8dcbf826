#include "platform/base/redact.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>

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
  // obfuscation password of hysteria; and the panel's login answer carries its bearer token as
  // auth_data.
  static constexpr std::array<std::string_view, 9> kWhole = {"auth",   "authstr", "authentication",
                                                             "authdata", "psk",   "cookie",
                                                             "key",    "seed",    "obfs"};
  for (std::string_view whole : kWhole)
    if (folded == whole) return true;
  return false;
}

namespace {

bool isTokenChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '='; }

// A path segment that reads as a generated key rather than a word or a file name: long, of
// the characters of hex, base64 and UUIDs only, with letters and digits both. Subscription
// links carry their token so ("/api/v1/client/subscribe/<token>").
bool looksLikeToken(std::string_view segment) {
  if (segment.size() < 16) return false;
  bool digit = false;
  bool letter = false;
  for (char c : segment) {
    if (!isTokenChar(c)) return false;
    digit = digit || std::isdigit(static_cast<unsigned char>(c));
    letter = letter || std::isalpha(static_cast<unsigned char>(c));
  }
  return digit && letter;
}

// A segment after one of these holds what it names, however short ("/s/<token>",
// "/token/<token>").
bool namesASecretSegment(std::string_view segment) {
  std::string folded;
  for (char c : segment) folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view name : {"s", "sub", "subscribe", "subscription", "token", "secret", "password", "key"})
    if (folded == name) return true;
  return false;
}

// The path in [start, end) of `out` with each secret segment replaced by "***".
void redactPath(std::string& out, std::size_t start, std::size_t end) {
  std::string path;
  bool afterSecretName = false;
  std::size_t at = start;
  while (at <= end) {
    std::size_t next = out.find('/', at);
    if (next == std::string::npos || next > end) next = end;
    const std::string_view segment(out.data() + at, next - at);
    const bool secret = !segment.empty() && (afterSecretName || looksLikeToken(segment));
    path += secret ? std::string(kMasked) : std::string(segment);
    afterSecretName = !segment.empty() && !secret && namesASecretSegment(segment);
    if (next == end) break;
    path += '/';
    at = next + 1;
  }
  out.replace(start, end - start, path);
}

}  // namespace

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
    // The path: a subscription link's token is often a segment of it.
    const std::size_t pathStart = out.find_first_of("/?#", authorityStart);
    if (pathStart != std::string::npos && out[pathStart] == '/') {
      std::size_t pathEnd = out.find_first_of("?#", pathStart);
      if (pathEnd == std::string::npos) pathEnd = out.size();
      redactPath(out, pathStart + 1, pathEnd);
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

namespace {

// Whether a secret key's name says "secret" in a sentence as well ("invalid token: ...",
// "wrong password: ..."), unlike the bare option names of proxies.
bool namesSecretInProse(std::string_view key) {
  std::string folded;
  for (char c : key)
    if (c != '-' && c != '_') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view part : {"password", "passwd", "secret", "token", "credential", "privatekey", "presharedkey",
                                "uuid", "authorization"})
    if (folded.find(part) != std::string::npos) return true;
  return false;
}

bool isKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
// Where a URL or a bare "user:password@host" ends inside a text.
bool endsToken(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '`' || c == '<' || c == '>';
}

// Every "scheme://..." as redactedUrl shows it.
std::string withRedactedUrls(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", at + 3)) {
    std::size_t start = at;
    while (start > copied && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '+' ||
                              text[start - 1] == '-' || text[start - 1] == '.'))
      --start;
    if (start == at) continue;
    std::size_t end = at + 3;
    while (end < text.size() && !endsToken(text[end])) ++end;
    // Punctuation after an address is the sentence's.
    while (end > at + 3 && std::string_view(".,;:!)]}").find(text[end - 1]) != std::string_view::npos) --end;
    out.append(text.substr(copied, start - copied));
    out += redactedUrl(text.substr(start, end - start));
    copied = end;
    at = end - 3;
  }
  out.append(text.substr(copied));
  return out;
}

// The "user:password" of a "user:password@host" that is no URL. An "@" after a name alone
// (an e-mail address) carries no password.
std::string withRedactedUserInfo(std::string text) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    std::size_t start = at;
    while (start > 0 && !endsToken(text[start - 1]) && text[start - 1] != '@' && text[start - 1] != '/' &&
           std::string_view("([{,;=").find(text[start - 1]) == std::string_view::npos)
      --start;
    const std::string_view user(text.data() + start, at - start);
    const std::size_t colon = user.find(':');
    if (colon == std::string_view::npos || colon == 0 || user == kMasked) continue;
    text.replace(start, at - start, kMasked);
    at = start + kMasked.size();
  }
  return text;
}

// The value after each secret key: a quoted one to its closing quote, a bare one to the end of
// its line or of its entry (",", ";", "&", "}", "]"), as YAML, JSON and query texts end them.
std::string withRedactedSecretValues(std::string text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!isKeyChar(text[i]) || (i > 0 && isKeyChar(text[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t keyEnd = i;
    while (keyEnd < text.size() && isKeyChar(text[keyEnd])) ++keyEnd;
    const std::string_view key = std::string_view(text).substr(i, keyEnd - i);
    // A bare word that names a secret only as a key ("key", "seed", "auth") is prose after
    // another word ("Unknown DNS key: geoip"), where it names a name, not a value.
    const bool inProse = i >= 2 && text[i - 1] == ' ' && std::isalnum(static_cast<unsigned char>(text[i - 2])) &&
                         isSecretKey(key) && !namesSecretInProse(key);
    const bool secret = !inProse && isSecretKey(key);
    std::size_t j = keyEnd;
    if (j < text.size() && (text[j] == '"' || text[j] == '\'')) ++j;
    while (j < text.size() && isBlank(text[j])) ++j;
    if (!secret || j >= text.size() || (text[j] != ':' && text[j] != '=')) {
      i = keyEnd;
      continue;
    }
    ++j;
    while (j < text.size() && isBlank(text[j])) ++j;
    std::size_t start = j;
    std::size_t end = j;
    if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
      const char quote = text[j];
      start = end = j + 1;
      while (end < text.size() && text[end] != quote && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
      end = std::min(end, text.size());
    } else if (j < text.size() && (text[j] == '{' || text[j] == '[')) {
      // A nested map or list: its own keys say what is secret in it.
      i = j;
      continue;
    } else {
      // A '"' or a closing "'" ends the text that quotes the line, and with it the value.
      const auto closes = [&](std::size_t at) {
        if (text[at] == '"' || text[at] == '`') return true;
        return text[at] == '\'' && (at + 1 == text.size() || std::isspace(static_cast<unsigned char>(text[at + 1])) ||
                                    std::string_view(",;:)}]").find(text[at + 1]) != std::string_view::npos);
      };
      while (end < text.size() && std::string_view(",;&}]\r\n").find(text[end]) == std::string_view::npos &&
             !closes(end))
        ++end;
      while (end > start && isBlank(text[end - 1])) --end;
    }
    if (end > start && std::string_view(text).substr(start, end - start) != kMasked) {
      text.replace(start, end - start, kMasked);
      end = start + kMasked.size();
    }
    i = end;
  }
  return text;
}

}  // namespace

std::string redactedText(std::string_view text) {
  return withRedactedSecretValues(withRedactedUserInfo(withRedactedUrls(text)));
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
