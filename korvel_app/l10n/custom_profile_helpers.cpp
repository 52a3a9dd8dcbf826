#include "korvel_app/l10n/custom_profile_helpers.h"

#include <QUrl>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "korvel_app/common/localized_text.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/custom_issue.h"
#include "korvel_app/models/format_error.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/rule.h"

namespace korvel::l10n {

QString localizedText(const models::LocalizedText& text) {
  const std::vector<std::string> args(text.args.begin(), text.args.end());
  return QString::fromStdString(common::localizedText(appTextLookup(), text.key, args, text.fallback));
}

namespace {

std::string trimmedText(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// The last non-empty path segment, decoded.
std::string lastSegment(const QUrl& url) {
  const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
  return segments.isEmpty() ? std::string() : segments.last().toStdString();
}

}  // namespace

IconSetDocument readIconSetDocument(std::string_view text) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) throw models::FormatError("Not JSON");
  if (!json.is_object() || !json.contains("icons") || !json["icons"].is_array()) {
    throw models::FormatError("Not an icon set");
  }
  IconSetDocument document;
  std::unordered_set<std::string> seen;
  for (const auto& element : json["icons"]) {
    if (!element.is_object() || !element.contains("url") || !element["url"].is_string()) continue;
    const std::string urlText = element["url"].get<std::string>();
    const QUrl url(QString::fromStdString(urlText), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) continue;
    if (!seen.insert(urlText).second) continue;
    std::string name;
    if (element.contains("name") && element["name"].is_string()) name = trimmedText(element["name"].get<std::string>());
    if (name.empty()) name = lastSegment(url);
    document.icons.push_back(models::IconSetIcon{.name = std::move(name), .url = urlText});
  }
  if (document.icons.empty()) throw models::FormatError("An icon set without icons");
  if (json.contains("name") && json["name"].is_string()) document.name = trimmedText(json["name"].get<std::string>());
  return document;
}

std::optional<QString> ruleIssueText(const models::Rule& rule) {
  using models::RuleAction;
  const AppLocalizations& l = currentAppLocalizations();
  // Custom profiles have no sub-rules.
  if (rule.ruleAction == RuleAction::SUB_RULE) return l.invalidSubRule(QString::fromStdString(rule.subRule.value_or("")));
  if (const auto error = rule.payloadError()) return localizedText(models::describeRulePayloadError(*error));
  if (rule.ruleAction != RuleAction::MATCH) {
    const auto& payload = rule.ruleAction == RuleAction::RULE_SET ? rule.ruleProvider : rule.content;
    if (!payload || payload->empty()) {
      return rule.ruleAction == RuleAction::RULE_SET ? l.emptyTip(l.ruleSet()) : l.contentNotEmpty();
    }
  }
  if (!rule.ruleTarget || rule.ruleTarget->empty()) return l.splitStrategyNotEmpty();
  return std::nullopt;
}

const std::set<std::string>& requiredProxyOptions(std::string_view type) {
  using Options = std::set<std::string>;
  static const Options kServerPort{"server", "port"};
  static const std::map<std::string, Options, std::less<>> kByType{
      {"ss", {"server", "port", "password", "cipher"}},
      {"ssr", {"server", "port", "password", "cipher", "obfs", "protocol"}},
      {"vmess", {"server", "port", "uuid", "alterId", "cipher"}},
      {"vless", {"server", "port", "uuid"}},
      {"snell", {"server", "port", "psk"}},
      {"trojan", {"server", "port", "password"}},
      {"anytls", {"server", "port", "password"}},
      {"hysteria", {"server", "up", "down"}},
      {"hysteria2", {"server"}},
      {"wireguard", {"private-key"}},
      {"ssh", {"server", "port", "username"}},
      {"mieru", {"server", "transport", "username", "password"}},
      {"sudoku", {"server", "port", "key"}},
      {"masque", {"server", "port", "private-key", "public-key"}},
      {"openvpn", {"server", "port", "ca"}},
      {"zerotier", {"network"}},
      {"socks5", kServerPort},
      {"http", kServerPort},
      {"tuic", kServerPort},
      {"shadowquic", kServerPort},
      {"gost-relay", kServerPort},
      {"trusttunnel", kServerPort},
  };
  static const Options kNone;
  const auto it = kByType.find(type);
  return it == kByType.end() ? kNone : it->second;
}

const std::set<std::string>& requiredProxyOptions(const models::CustomProxy& proxy) {
  return requiredProxyOptions(proxy.type());
}

std::optional<QString> requiredFieldError(const models::CustomProxy& proxy, std::string_view option) {
  const auto& required = requiredProxyOptions(proxy);
  if (required.find(std::string(option)) == required.end()) return std::nullopt;
  return currentAppLocalizations().required();
}

nlohmann::json mergeProxyOptions(const nlohmann::json& base, const nlohmann::json& current,
                                 const nlohmann::json& previous) {
  nlohmann::json merged = base;
  if (!merged.is_object() || !current.is_object() || !previous.is_object()) return merged;
  struct Level {
    nlohmann::json* target;
    const nlohmann::json* current;
    const nlohmann::json* previous;
  };
  // Iterative: nested maps of a share link are outside input.
  std::vector<Level> pending{{&merged, &current, &previous}};
  while (!pending.empty()) {
    const Level level = pending.back();
    pending.pop_back();
    for (const auto& [name, value] : level.current->items()) {
      const auto before = level.previous->find(name);
      const auto existing = level.target->find(name);
      if (before == level.previous->end()) {
        if (existing == level.target->end()) (*level.target)[name] = value;
      } else if (value.is_object() && before->is_object() && existing != level.target->end() &&
                 existing->is_object()) {
        pending.push_back({&*existing, &value, &*before});
      }
    }
  }
  return merged;
}

nlohmann::json rebaseParsedProxy(const nlohmann::json& parsed, const std::optional<nlohmann::json>& previous,
                                 const nlohmann::json& current) {
  if (!previous) return parsed;
  const auto typeOf = [](const nlohmann::json& proxy) {
    return proxy.is_object() && proxy.contains("type") ? proxy["type"] : nlohmann::json();
  };
  if (typeOf(parsed) != typeOf(current)) return parsed;
  return mergeProxyOptions(parsed, current, *previous);
}

}  // namespace korvel::l10n
