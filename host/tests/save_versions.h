#pragma once

// The two versions the save child alternates, and how the kill test tells them apart.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/models/rule.h"
#include "platform/records/collections.h"

namespace vornix::testing {

enum class SaveVersion { a, b };

inline constexpr std::int64_t kSavedProfileId = 41;

// A profile document (and a core configuration) of a size of its own.
inline std::string documentOf(SaveVersion version) {
  const int proxies = version == SaveVersion::a ? 400 : 1500;
  std::string text = "proxies:\n";
  for (int i = 0; i < proxies; ++i) {
    text += "  - {name: \"p" + std::to_string(i) + "\", type: direct}\n";
  }
  return text;
}

inline std::optional<SaveVersion> versionOfDocument(const std::string& text) {
  for (SaveVersion version : {SaveVersion::a, SaveVersion::b}) {
    if (text == documentOf(version)) return version;
  }
  return std::nullopt;
}

inline nlohmann::json preferencesOf(SaveVersion version) {
  nlohmann::json config = {{"windowProps", {{"width", version == SaveVersion::a ? 1000 : 1200}, {"height", 800}}}};
  config["padding"] = std::string(version == SaveVersion::a ? 2000 : 9000, 'x');
  return config;
}

inline korvel::List<korvel::models::Rule> rulesOf(SaveVersion version) {
  const int count = version == SaveVersion::a ? 300 : 700;
  std::vector<korvel::models::Rule> rules;
  for (int i = 0; i < count; ++i) {
    korvel::models::Rule rule;
    rule.id = i + 1;
    rule.content = (version == SaveVersion::a ? "a" : "b") + std::to_string(i) + ".example";
    rule.ruleTarget = "DIRECT";
    rule.order = std::to_string(1000000 + i);
    rules.push_back(rule);
  }
  return rules;
}

}  // namespace vornix::testing
