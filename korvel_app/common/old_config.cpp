#include "korvel_app/common/old_config.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/common/print.h"
#include "korvel_app/common/snowflake.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/state.h"
#include "platform/records/json.h"

namespace korvel::common {

namespace {

// Old text ids to new ids, shared by scripts, rules and profiles.
class IdMap {
 public:
  // The new id of `old`, made the first time it is met.
  std::int64_t of(const std::string& old) {
    auto [it, added] = _ids.try_emplace(old, 0);
    if (added) it->second = snowflake().nextId();
    return it->second;
  }
  std::optional<std::int64_t> find(const std::string& old) const {
    const auto it = _ids.find(old);
    if (it == _ids.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::int64_t> _ids;
};

[[noreturn]] void wrongKind(const std::string& where, const char* wanted, const Json& value) {
  throw records::DecodeError("expected " + std::string(wanted) + ", found " + records::jsonTypeName(value), where);
}

bool present(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && !it->is_null();
}

// The object under `key`, none when absent or null; anything else fails.
Json* objectAt(Json& parent, const char* key, const std::string& where) {
  const auto it = parent.find(key);
  if (it == parent.end() || it->is_null()) return nullptr;
  if (!it->is_object()) wrongKind(where, "an object", *it);
  return &*it;
}

// The list under `key`, empty when absent or null; anything else fails.
const Json& listAt(const Json& parent, const char* key, const std::string& where) {
  static const Json kEmpty = Json::array();
  const auto it = parent.find(key);
  if (it == parent.end() || it->is_null()) return kEmpty;
  if (!it->is_array()) wrongKind(where, "a list", *it);
  return *it;
}

const std::string& textAt(const Json& parent, const char* key, const std::string& where) {
  const auto it = parent.find(key);
  if (it == parent.end() || !it->is_string()) wrongKind(where, "a text", it == parent.end() ? Json() : *it);
  return it->get_ref<const std::string&>();
}

// The text under `key`, "" when absent or null.
std::string optionalText(const Json& parent, const char* key, const std::string& where) {
  if (!present(parent, key)) return {};
  return textAt(parent, key, where);
}

// The text under `key`; "" when absent or not a text.
std::string optionalTextOrNone(const Json& parent, const char* key) {
  const auto it = parent.find(key);
  return it != parent.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Whether `text` is one file name that stays inside its folder.
bool isPlainFileName(const std::string& text) {
  return !text.empty() && text != "." && text != ".." &&
         std::none_of(text.begin(), text.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

std::string indexed(const std::string& list, std::size_t i) { return list + "[" + std::to_string(i) + "]"; }

void writeTextFile(const QString& path, const std::string& text) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    throw std::runtime_error("Cannot create the folder of " + path.toStdString());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.commit()) {
    throw std::runtime_error("Cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
  }
}

template <class T>
T fieldOf(const Json& entry, const char* key, T fallback) {
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return fallback;
  try {
    return records::decodeValue<T>(*it);
  } catch (const records::DecodeError& e) {
    throw e.within(key);
  }
}

}  // namespace

models::Profile readOldProfile(const Json& entry) {
  if (!entry.is_object()) wrongKind("profile", "an object", entry);
  models::Profile profile;
  profile.id = fieldOf<std::int64_t>(entry, "id", 0);
  profile.type = fieldOf<models::ProfileType>(entry, "type", models::ProfileType::file);
  profile.label = fieldOf<std::string>(entry, "label", "");
  profile.currentGroupName = fieldOf<std::optional<std::string>>(entry, "currentGroupName", std::nullopt);
  profile.url = fieldOf<std::string>(entry, "url", "");
  profile.lastUpdateDate = fieldOf<std::optional<DateTime>>(entry, "lastUpdateDate", std::nullopt);
  profile.autoUpdateDuration = fieldOf<Duration>(entry, "autoUpdateDuration", Duration{});
  profile.subscriptionInfo = fieldOf<std::optional<models::SubscriptionInfo>>(entry, "subscriptionInfo", std::nullopt);
  profile.autoUpdate = fieldOf<bool>(entry, "autoUpdate", false);
  profile.selectedMap = fieldOf<Map<std::string, std::string>>(entry, "selectedMap", {});
  profile.unfoldSet = fieldOf<Set<std::string>>(entry, "unfoldSet", {});
  profile.extendType = fieldOf<models::ExtendType>(entry, "extendType", models::ExtendType::standard);
  profile.scriptId = fieldOf<std::optional<std::int64_t>>(entry, "scriptId", std::nullopt);
  return profile;
}

models::MigrationData migrateOldConfig(Json& configMap, const QString& sourcePath, const QString& targetPath) {
  if (!configMap.is_object()) wrongKind("config", "an object", configMap);
  Json& config = configMap;
  IdMap ids;

  // 1. Access control moves into the VPN settings.
  if (Json* accessControl = objectAt(config, "accessControl", "accessControl")) {
    (*accessControl)["enable"] = present(config, "isAccessControl") ? config.at("isAccessControl") : Json(false);
    if (Json* vpn = objectAt(config, "vpnProps", "vpnProps")) (*vpn)["accessControl"] = *accessControl;
  }
  if (Json* vpn = objectAt(config, "vpnProps", "vpnProps")) {
    if (present(*vpn, "accessControl")) (*vpn)["accessControlProps"] = vpn->at("accessControl");
  }

  // 2.-4. Renamed sections.
  config["davProps"] = config.value("dav", Json());
  Json appSetting = Json::object();
  if (Json* old = objectAt(config, "appSetting", "appSetting")) appSetting = *old;
  if (present(appSetting, "recoveryStrategy")) appSetting["restoreStrategy"] = appSetting.at("recoveryStrategy");
  config["appSettingProps"] = std::move(appSetting);
  config["proxiesStyleProps"] = config.value("proxiesStyle", Json());

  models::MigrationData data;
  const QDir target(targetPath);
  const QDir source(sourcePath);

  // 5. Scripts, with their text written as files.
  const Json* scripts = &listAt(config, "scripts", "scripts");
  if (scripts->empty()) {
    static const Json kNone = Json::object();
    const Json* scriptProps = objectAt(config, "scriptProps", "scriptProps");
    scripts = &listAt(scriptProps ? *scriptProps : kNone, "scripts", "scriptProps.scripts");
  }
  std::vector<models::Script> scriptRecords;
  const DateTime now = DateTime::now();
  for (const Json& entry : *scripts) {
    if (!entry.is_object()) continue;
    const auto text = [&](const char* key) -> const std::string* {
      const auto it = entry.find(key);
      return it != entry.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string* oldId = text("id");
    const std::string* content = text("content");
    const std::string* label = text("label");
    if (!oldId || !content || !label) continue;
    const models::Script script{.id = ids.of(*oldId), .label = *label, .lastUpdateTime = now};
    writeTextFile(target.filePath(QStringLiteral("scripts/%1.js").arg(script.id)), *content);
    scriptRecords.push_back(script);
  }
  data.scripts = List<models::Script>(std::move(scriptRecords));

  // 6. Global rules.
  std::vector<models::Rule> rules;
  if (present(config, "rules")) {
    Json& list = config["rules"];
    if (!list.is_array()) wrongKind("rules", "a list", list);
    for (std::size_t i = 0; i < list.size(); ++i) {
      Json& entry = list[i];
      const std::string where = indexed("rules", i);
      if (!entry.is_object()) wrongKind(where, "an object", entry);
      const std::int64_t id = ids.of(textAt(entry, "id", where + ".id"));
      entry["id"] = id;
      rules.push_back(models::Rule::parse(optionalText(entry, "value", where + ".value"), id));
    }
  }

  // 7. Profiles with their rule changes and files.
  std::vector<models::Rule> profileRules;
  std::vector<models::DisabledRule> disabledRules;
  std::vector<models::Profile> profiles;
  if (present(config, "profiles")) {
    Json& list = config["profiles"];
    if (!list.is_array()) wrongKind("profiles", "a list", list);
    for (std::size_t i = 0; i < list.size(); ++i) {
      Json& entry = list[i];
      const std::string where = indexed("profiles", i);
      if (!entry.is_object()) wrongKind(where, "an object", entry);
      const auto idIt = entry.find("id");
      if (idIt == entry.end() || !idIt->is_string()) continue;
      const std::string oldId = idIt->get<std::string>();
      const std::int64_t id = ids.of(oldId);
      entry["id"] = id;

      // A copy: the entry's own keys change below.
      if (const Json* overwriteAt = objectAt(entry, "overwrite", where + ".overwrite")) {
        Json overwrite = *overwriteAt;
        if (Json* standard = objectAt(overwrite, "standardOverwrite", where + ".overwrite.standardOverwrite")) {
          const std::string standardAt = where + ".overwrite.standardOverwrite";
          const Json& added = listAt(*standard, "addedRules", standardAt + ".addedRules");
          for (std::size_t r = 0; r < added.size(); ++r) {
            const Json& rule = added[r];
            const std::string ruleAt = indexed(standardAt + ".addedRules", r);
            if (!rule.is_object()) wrongKind(ruleAt, "an object", rule);
            const std::int64_t ruleId = ids.of(textAt(rule, "id", ruleAt + ".id"));
            models::Rule parsed = models::Rule::parse(optionalText(rule, "value", ruleAt + ".value"), ruleId);
            parsed.profileId = id;
            profileRules.push_back(std::move(parsed));
          }
          const Json& disabled = listAt(*standard, "disabledRuleIds", standardAt + ".disabledRuleIds");
          for (std::size_t r = 0; r < disabled.size(); ++r) {
            if (!disabled[r].is_string()) wrongKind(indexed(standardAt + ".disabledRuleIds", r), "a text", disabled[r]);
            if (auto ruleId = ids.find(disabled[r].get<std::string>()))
              disabledRules.push_back(models::DisabledRule{.profileId = id, .ruleId = *ruleId});
          }
        }
        if (Json* scriptOverwrite = objectAt(overwrite, "scriptOverwrite", where + ".overwrite.scriptOverwrite")) {
          std::optional<std::int64_t> scriptId;
          const auto it = scriptOverwrite->find("scriptId");
          if (it != scriptOverwrite->end() && it->is_string()) scriptId = ids.find(it->get<std::string>());
          entry["scriptId"] = scriptId ? Json(*scriptId) : Json();
        }
        const auto type = overwrite.find("type");
        entry["extendType"] = type != overwrite.end() && *type == "script" ? "script" : "standard";
      }
      const bool hasUrl = !optionalTextOrNone(entry, "url").empty();
      entry["type"] = hasUrl ? "url" : "file";
      // The old id names the file; one that would reach outside the profiles folder has none.
      if (isPlainFileName(oldId)) {
        moveFile(source.filePath(QStringLiteral("profiles/%1.yaml").arg(QString::fromStdString(oldId))),
                 target.filePath(QStringLiteral("profiles/%1.yaml").arg(id)));
      } else {
        commonPrint().log("Old profile " + std::to_string(id) + " (" + where +
                              ") is migrated without its file: its old id is no file name",
                          LogLevel::warning);
      }
      try {
        profiles.push_back(readOldProfile(entry));
      } catch (const records::DecodeError& e) {
        throw e.within(where);
      }
    }
  }

  // 8. The current profile by its new id.
  std::optional<std::int64_t> currentId;
  if (const auto it = config.find("currentProfileId"); it != config.end() && it->is_string())
    currentId = ids.find(it->get<std::string>());
  config["currentProfileId"] = currentId ? Json(*currentId) : Json();

  rules.insert(rules.end(), profileRules.begin(), profileRules.end());
  data.configMap = records::decodeValue<Map<std::string, AnyValue>>(config);
  data.rules = List<models::Rule>(std::move(rules));
  data.profiles = List<models::Profile>(std::move(profiles));
  data.disabledRules = List<models::DisabledRule>(std::move(disabledRules));
  return data;
}

void moveFile(const QString& source, const QString& target) {
  namespace fs = std::filesystem;
  const fs::path from(source.toStdString());
  const fs::path to(target.toStdString());
  std::error_code error;
  // A link is moved as the link it is.
  if (!fs::exists(fs::symlink_status(from, error))) return;
  fs::create_directories(to.parent_path());
  fs::rename(from, to, error);
  if (!error) return;
  if (error != std::errc::cross_device_link) throw fs::filesystem_error("Cannot move the file", from, to, error);
  // Another file system: a copy beside the target is renamed over it, then the source goes.
  const fs::path temporary = to.string() + "." + std::to_string(::getpid()) + ".tmp";
  try {
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing);
    fs::rename(temporary, to);
  } catch (...) {
    fs::remove(temporary, error);
    throw;
  }
  fs::remove(from);
}

}  // namespace korvel::common
