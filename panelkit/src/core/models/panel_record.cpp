#include "panelkit/src/core/models/panel_record.h"

#include "panelkit/src/core/models/panel_json.h"
#include "platform/base/redact.h"

namespace korvel::panelkit {

DateTime dateTimeFromSeconds(std::int64_t seconds) {
  return DateTime::fromMillisecondsSinceEpoch(seconds * 1000);
}

std::int64_t secondsOf(const DateTime& time) { return time.secondsSinceEpoch(); }

std::string TokenPathUrl::toString() const {
  // Cut the last path segment before the query and fragment; what stays goes through the
  // redaction of user information and query.
  std::string_view url = _url;
  const std::size_t tail = url.find_first_of("?#");
  const std::string_view beforeTail = url.substr(0, tail);
  const std::size_t scheme = beforeTail.find("://");
  const std::size_t pathStart = beforeTail.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  std::string kept(url);
  if (pathStart != std::string_view::npos) {
    const std::size_t lastSlash = beforeTail.rfind('/');
    kept = std::string(beforeTail.substr(0, lastSlash + 1));
    if (tail != std::string_view::npos) kept += url.substr(tail);
  }
  return redactedUrl(kept);
}

bool panelFlag(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer() || value.is_number_unsigned()) return value.get<std::int64_t>() == 1;
  return false;
}

PanelJsonReader::PanelJsonReader(const Json& json) : _json(json) {
  if (!json.is_object()) records::throwWrongType(json, "Map<String, dynamic>");
}

std::size_t panelTextLimitOf(std::string_view key) {
  static constexpr std::string_view kLongForm[] = {"content", "body", "description", "changelog", "app_description"};
  for (std::string_view name : kLongForm)
    if (key == name) return kMaxPanelLongTextBytes;
  return kMaxPanelTextBytes;
}

namespace {

void checkTextBounds(const Json& value, std::size_t limit, const std::string& path) {
  if (value.is_string()) {
    if (value.get_ref<const std::string&>().size() > limit)
      throw records::DecodeError("text longer than " + std::to_string(limit) + " bytes", path);
  } else if (value.is_array()) {
    for (const Json& item : value) checkTextBounds(item, limit, path);
  } else if (value.is_object()) {
    for (const auto& [member, item] : value.items()) {
      checkTextBounds(item, panelTextLimitOf(member), path + "." + member);
    }
  }
}

}  // namespace

void checkPanelTextBounds(const Json& value, std::string_view key) {
  checkTextBounds(value, panelTextLimitOf(key), std::string(key));
}

void checkPanelTextBounds(const Json& value, std::string_view key, std::size_t limit) {
  checkTextBounds(value, limit, std::string(key));
}

void checkPanelMemberTextBounds(const Json& object) {
  if (!object.is_object()) return;
  for (const auto& [member, item] : object.items()) checkPanelTextBounds(item, member);
}

const Json* PanelJsonReader::find(std::string_view key) const {
  const auto it = _json.find(key);
  if (it == _json.end() || it->is_null()) return nullptr;
  checkPanelTextBounds(*it, key);
  return &*it;
}

bool PanelJsonReader::flag(std::string_view key, bool absent) const {
  const Json* value = find(key);
  return value == nullptr ? absent : panelFlag(*value);
}

std::optional<DateTime> PanelJsonReader::time(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return std::nullopt;
  return dateTimeFromSeconds(decode<std::int64_t>(key, *value));
}

std::optional<TokenPathUrl> PanelJsonReader::tokenPathUrl(std::string_view key) const {
  std::optional<std::string> url = optional<std::string>(key);
  if (!url) return std::nullopt;
  return TokenPathUrl(std::move(*url));
}

std::string snakeCase(std::string_view camel) {
  std::string out;
  out.reserve(camel.size() + 4);
  for (char c : camel) {
    if (c >= 'A' && c <= 'Z') {
      if (!out.empty()) out += '_';
      out += char(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace korvel::panelkit
