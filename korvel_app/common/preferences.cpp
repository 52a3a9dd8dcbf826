#include "korvel_app/common/preferences.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <utility>

#include "korvel_app/common/path.h"
#include "korvel_app/common/print.h"
#include "platform/base/redact.h"
#include "platform/prefs/prefs_store.h"
#include "platform/records/json.h"

namespace korvel::common {
namespace {

std::string typeMismatch(const Json& value, std::string_view expected) {
  return "type '" + records::jsonTypeName(value) + "' is not a subtype of type '" + std::string(expected) + "'";
}

}  // namespace

std::string initialTlsPendingKey(std::string_view flavourId) {
  return std::string(kInitialTlsPendingKeyPrefix) + std::string(flavourId);
}

Preferences::Opener Preferences::defaultOpener() {
  return []() -> std::unique_ptr<prefs::PrefsStore> {
    const Result<QString>& dataDir = appPath().dataDirPath();
    if (!dataDir) return nullptr;
    return openerAt(QDir(*dataDir).filePath(QStringLiteral("preferences.json")))();
  };
}

Preferences::Opener Preferences::openerAt(QString path) {
  return [path = std::move(path)]() -> std::unique_ptr<prefs::PrefsStore> {
    auto store = std::make_unique<prefs::PrefsStore>(path);
    if (!store->available()) return nullptr;
    // The damaged document was kept aside and the store starts empty; say so once.
    if (const auto& damage = store->openError()) {
      commonPrint().log("Preferences were damaged: " + damage->message, LogLevel::warning);
    }
    return store;
  };
}

Preferences::Preferences(Opener opener)
    : _store([opener = std::move(opener)]() -> std::unique_ptr<prefs::PrefsStore> {
        try {
          return opener ? opener() : nullptr;
        } catch (...) {
          return nullptr;
        }
      }) {}

Preferences::~Preferences() = default;

prefs::PrefsStore* Preferences::store() { return _store.resolve().get(); }

void Preferences::reload() {
  if (prefs::PrefsStore* open = store()) {
    // Read anew, the same damage would be found again only until the first write.
    if (!_damagedCopy) _damagedCopy = open->damagedCopy();
    *open = prefs::PrefsStore(open->path());
  }
}

std::optional<QString> Preferences::damagedCopy() {
  if (!_damagedCopy) {
    if (prefs::PrefsStore* open = store()) _damagedCopy = open->damagedCopy();
  }
  return _damagedCopy;
}

std::optional<std::int64_t> Preferences::damagedCopyProfileId() {
  const std::optional<QString> copy = damagedCopy();
  if (!copy) return std::nullopt;
  QFile file(*copy);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return currentProfileIdIn(file.readAll());
}

std::optional<std::int64_t> currentProfileIdIn(const QByteArray& damaged) {
  // Inside the stored configuration's text the quotes are escaped; the number must be followed
  // by what ends it, so that a cut "123" is not read as 12.
  static const QRegularExpression pattern(QStringLiteral(R"re(currentProfileId\\?"\s*:\s*(-?\d{1,18})\s*[,}])re"));
  const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(damaged));
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toLongLong();
}

bool Preferences::isAvailable() { return store() != nullptr; }

std::optional<Json> Preferences::_readDocument(std::string_view key, std::string_view label) {
  prefs::PrefsStore* prefs = store();
  if (!prefs || !prefs->contains(key)) return std::nullopt;
  std::string failure;
  if (const auto text = prefs->getString(key)) {
    try {
      Json document = records::parseJson(*text);
      if (document.is_object()) return document;
      failure = typeMismatch(document, "Map");
    } catch (const Json::exception& e) {
      failure = withoutQuotedInput(e.what());  // the quoted input may be part of a secret
    }
  } else {
    failure = typeMismatch(*prefs->getJson(key), "String");
  }
  commonPrint().log(std::string(label) + " error " + failure, LogLevel::warning);
  return std::nullopt;
}

std::optional<Json> Preferences::getConfigMap() { return _readDocument(kConfigKey, "getConfigMap"); }

Result<bool> Preferences::saveConfig(const Json& document) {
  prefs::PrefsStore* prefs = store();
  if (!prefs) return false;
  std::string text;
  try {
    text = document.dump();
  } catch (const Json::exception& e) {
    return Error{.code = prefs::PrefsError::invalidValue, .message = e.what(), .context = std::string(kConfigKey)};
  }
  if (auto written = prefs->setString(kConfigKey, text); !written) return written.error();
  return true;
}

std::optional<Json> Preferences::getClashConfigMap() {
  return _readDocument(kClashConfigKey, "getClashConfigMap");
}

void Preferences::clearClashConfig() {
  prefs::PrefsStore* prefs = store();
  if (!prefs) return;
  if (auto removed = prefs->remove(kClashConfigKey); !removed) {
    commonPrint().log("clearClashConfig error " + removed.error().toString(), LogLevel::warning);
  }
}

Result<std::int64_t> Preferences::_readInt(std::string_view key) {
  prefs::PrefsStore* prefs = store();
  if (!prefs || !prefs->contains(key)) return std::int64_t{0};
  if (const auto value = prefs->getInt(key)) return *value;
  return Error{.code = prefs::PrefsError::invalidValue,
               .message = typeMismatch(*prefs->getJson(key), "int"),
               .context = std::string(key)};
}

Result<std::int64_t> Preferences::getVersion() { return _readInt(kVersionKey); }

Result<void> Preferences::setVersion(std::int64_t version) {
  prefs::PrefsStore* prefs = store();
  return prefs ? prefs->setInt(kVersionKey, version) : Result<void>();
}

Result<std::int64_t> Preferences::getUpgradeVersion() { return _readInt(kUpgradeVersionKey); }

Result<void> Preferences::setUpgradeVersion(std::int64_t version) {
  prefs::PrefsStore* prefs = store();
  return prefs ? prefs->setInt(kUpgradeVersionKey, version) : Result<void>();
}

std::optional<std::string> Preferences::getAppliedConfigMd5() {
  prefs::PrefsStore* prefs = store();
  return prefs ? prefs->getString(kAppliedConfigMd5Key) : std::nullopt;
}

Result<void> Preferences::clearPreferences() {
  prefs::PrefsStore* prefs = store();
  return prefs ? prefs->clear() : Result<void>();
}

Preferences& preferences() {
  static auto* instance = new Preferences();
  return *instance;
}

}  // namespace korvel::common
