#pragma once

// Helpers of the custom profile editor and its resources that produce catalogue texts.

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "korvel_app/models/resources.h"

namespace korvel::models {
struct CustomProxy;
struct LocalizedText;
struct Rule;
}  // namespace korvel::models

namespace korvel::l10n {

// A text that the data model describes by key, in the current locale.
QString localizedText(const models::LocalizedText& text);

struct IconSetDocument {
  std::vector<models::IconSetIcon> icons;
  std::string name;  // trimmed; empty when the document names none
};

// The icons of an icon-set document (JSON): http(s) icons with a host, the first of each URL.
// Throws models::FormatError when the text is no icon set or holds no usable icon.
IconSetDocument readIconSetDocument(std::string_view text);

// The first problem of a rule in a custom profile, or nothing.
std::optional<QString> ruleIssueText(const models::Rule& rule);

// The options a proxy of this type cannot do without.
const std::set<std::string>& requiredProxyOptions(std::string_view type);
const std::set<std::string>& requiredProxyOptions(const models::CustomProxy& proxy);
// The "Required" hint of an option the proxy needs, nothing otherwise.
std::optional<QString> requiredFieldError(const models::CustomProxy& proxy, std::string_view option);

// Options of `base` plus those that `current` has beyond `previous` (added by the user), maps
// merged by the same rule; a value that `base` has stays.
nlohmann::json mergeProxyOptions(const nlohmann::json& base, const nlohmann::json& current,
                                 const nlohmann::json& previous);
// The options of a proxy whose share link was replaced: the new link's options, keeping what
// the user added beyond the old link when the type stays the same.
nlohmann::json rebaseParsedProxy(const nlohmann::json& parsed, const std::optional<nlohmann::json>& previous,
                                 const nlohmann::json& current);

}  // namespace korvel::l10n
