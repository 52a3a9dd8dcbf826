#pragma once

// Small matchers the module converters share. They stand for the patterns the module formats
// are written against, matched by hand: a module line is met once per line of a large module.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "korvel_app/models/text_util.h"

namespace korvel::common::detail {

inline bool isWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

inline std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  if (from.empty()) return std::string(text);
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    out.append(text.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

inline bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

using models::detail::equalsIgnoringCase;

inline bool isRemoteTarget(std::string_view target) {
  return startsWithIgnoringCase(target, "http://") || startsWithIgnoringCase(target, "https://");
}

inline bool isCommentLine(std::string_view line) {
  return line.starts_with('#') || line.starts_with(';') || line.starts_with("//");
}

// The script kinds the core runs.
inline bool isScriptKind(std::string_view kind) {
  return kind == "http-request" || kind == "http-response" || kind == "cron" || kind == "event" || kind == "generic";
}

// Skips a run of blanks from `at`; the position after it.
inline std::size_t skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && models::detail::isBlank(text[at])) ++at;
  return at;
}

// Skips a run of non-blanks from `at`.
inline std::size_t skipWord(std::string_view text, std::size_t at) {
  while (at < text.size() && !models::detail::isBlank(text[at])) ++at;
  return at;
}

// "^(request|response)\s+if\s"
inline bool isConditionalLine(std::string_view text) {
  std::size_t at;
  if (text.starts_with("request"))
    at = 7;
  else if (text.starts_with("response"))
    at = 8;
  else
    return false;
  const std::size_t word = skipBlanks(text, at);
  return word > at && text.substr(word).starts_with("if") && word + 2 < text.size() &&
         models::detail::isBlank(text[word + 2]);
}

// Where `word` starts at or after `from`, or npos; a plain loop, as script lines hold many of
// its first letter.
inline std::size_t findWord(std::string_view text, std::string_view word, std::size_t from = 0) {
  if (word.empty() || text.size() < word.size()) return std::string_view::npos;
  for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
    if (text[at] != word[0]) continue;
    std::size_t k = 1;
    while (k < word.size() && text[at + k] == word[k]) ++k;
    if (k == word.size()) return at;
  }
  return std::string_view::npos;
}

// "\bthen\s+script\s*\(" anywhere in the text.
inline bool isLoonScriptCall(std::string_view text) {
  for (std::size_t at = findWord(text, "then"); at != std::string_view::npos; at = findWord(text, "then", at + 1)) {
    if (at > 0 && isWordChar(text[at - 1])) continue;
    const std::size_t word = skipBlanks(text, at + 4);
    if (word == at + 4 || !text.substr(word).starts_with("script")) continue;
    const std::size_t paren = skipBlanks(text, word + 6);
    if (paren < text.size() && text[paren] == '(') return true;
  }
  return false;
}

// "^http-(request|response)-jq\s"
inline bool isJqBodyRewrite(std::string_view text) {
  for (std::string_view head : {std::string_view("http-request-jq"), std::string_view("http-response-jq")})
    if (text.starts_with(head) && text.size() > head.size() && models::detail::isBlank(text[head.size()])) return true;
  return false;
}

// "^hostname\s*=" on the lower-cased line.
inline bool isHostnameSetting(std::string_view lower) {
  if (!lower.starts_with("hostname")) return false;
  const std::size_t at = skipBlanks(lower, 8);
  return at < lower.size() && lower[at] == '=';
}

// The Quantumult X filter kinds: "^(host|…|final)\s*," on the lower-cased line.
inline bool isQxFilterLine(std::string_view lower) {
  static constexpr std::array<std::string_view, 10> kKinds = {"host",    "host-suffix", "host-keyword", "host-wildcard",
                                                              "ip-cidr", "ip6-cidr",    "user-agent",   "geoip",
                                                              "ip-asn",  "final"};
  std::size_t end = 0;
  while (end < lower.size() && lower[end] != ',' && !models::detail::isBlank(lower[end])) ++end;
  const std::string_view kind = lower.substr(0, end);
  bool known = false;
  for (const std::string_view k : kKinds) known = known || k == kind;
  if (!known) return false;
  const std::size_t at = skipBlanks(lower, end);
  return at < lower.size() && lower[at] == ',';
}

// " url-and-header " with blanks on both sides.
inline bool holdsUrlAndHeader(std::string_view text) {
  constexpr std::string_view kWord = "url-and-header";
  for (std::size_t at = text.find(kWord); at != std::string_view::npos; at = text.find(kWord, at + 1)) {
    const std::size_t after = at + kWord.size();
    if (at > 0 && models::detail::isBlank(text[at - 1]) && after < text.size() && models::detail::isBlank(text[after]))
      return true;
  }
  return false;
}

// "^\S+\s+url\s+\S|\surl-and-header\s"
inline bool isQxRewriteLine(std::string_view text) {
  if (holdsUrlAndHeader(text)) return true;
  const std::size_t first = skipWord(text, 0);
  if (first == 0) return false;
  const std::size_t word = skipBlanks(text, first);
  if (word == first || !text.substr(word).starts_with("url")) return false;
  const std::size_t next = skipBlanks(text, word + 3);
  return next > word + 3 && next < text.size();
}

// The core's reject kind of a policy or action written in upper case.
inline std::optional<std::string_view> rejectKindOf(std::string_view upper) {
  if (upper == "REJECT" || upper == "REJECT-DROP" || upper == "REJECT-NO-DROP") return "reject";
  if (upper == "REJECT-TINYGIF" || upper == "REJECT-IMG") return "reject-img";
  if (upper == "REJECT-DICT") return "reject-dict";
  if (upper == "REJECT-ARRAY") return "reject-array";
  if (upper == "REJECT-200") return "reject-200";
  return std::nullopt;
}

// The core's reject kinds, as URL rewrites write them.
inline bool isRejectRewrite(std::string_view kind) {
  return kind == "reject" || kind == "reject-img" || kind == "reject-dict" || kind == "reject-array" ||
         kind == "reject-200";
}

// A whole or decimal number, as a module's numeric argument may hold.
inline bool readsAsNumber(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++digits;
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start) return false;
  }
  return at == text.size();
}

}  // namespace korvel::common::detail
