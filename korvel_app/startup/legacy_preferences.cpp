#include "korvel_app/startup/legacy_preferences.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "korvel_app/providers/migration.h"
#include "korvel_app/startup/xboard_config.h"
#include "platform/async/timeout.h"
#include "platform/securestore/secure_store.h"
#include "platform/process/command_runner.h"

namespace korvel::startup {

namespace {

constexpr std::chrono::seconds kPlutilLimit{3};
const char* const kKnownFlavors[] = {"brand_a", "brand_b"};

// A record of the panel token store's fallback backend, version 2, whose key lives elsewhere.
bool acceptableRecord(const std::string& text) {
  const Json record = Json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return false;
  const auto version = record.find("version");
  if (version == record.end() || !version->is_number_integer() || version->get<std::int64_t>() != 2) return false;
  const auto backend = record.find("backend");
  if (backend == record.end() || !backend->is_string() || backend->get<std::string>() != "fallback") return false;
  if (record.contains("key")) return false;
  const auto value = record.find("value");
  return value == record.end() || value->is_string();
}

void addDistinct(std::vector<std::string>& texts, const std::string& text) {
  if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
}

// Whether the entry exists; none when it cannot be told.
QCoro::Task<std::optional<bool>> entryExists(securestore::SecureStore& secrets, std::string key) {
  auto reading = secrets.read(std::move(key));
  const Result<std::optional<std::string>> read = co_await std::move(reading);
  if (!read) co_return std::nullopt;
  co_return read->has_value();
}

}  // namespace

std::string xbTokenRecordKey(std::string_view flavorId) {
  const QByteArray encoded = QUrl::toPercentEncoding(QString::fromUtf8(flavorId.data(), flavorId.size()));
  return "xb_access_token_v1_" + encoded.toStdString() + "_record_v2";
}

std::vector<QString> legacyPreferenceFiles(const std::optional<QString>& home) {
  if (!home || home->isEmpty()) return {};
  return {QDir(*home).filePath(QStringLiteral("Library/Preferences/org.korvel.plist"))};
}

QCoro::Task<std::optional<Json>> readLegacyPlist(QString path, process::CommandRunner& runner) {
  const QFileInfo info(path);
  if (!info.isFile() || info.isSymLink() || info.size() > kLegacyPlistMaxBytes) co_return std::nullopt;
  try {
    auto running = async::withTimeout(
        runner.run(kPlutil, {"-convert", "json", "-o", "-", path.toStdString()}),
        std::chrono::duration_cast<async::Clock::Duration>(kPlutilLimit));
    const process::CommandResult result = co_await std::move(running);
    if (result.exitCode != 0) co_return std::nullopt;
    Json decoded = Json::parse(result.standardOutput, nullptr, false);
    if (decoded.is_discarded() || !decoded.is_object()) co_return std::nullopt;
    co_return decoded;
  } catch (...) {
    co_return std::nullopt;
  }
}

std::optional<std::string> legacyTokenRecord(const Json& map, std::string_view flavorId) {
  if (!map.is_object()) return std::nullopt;
  if (std::none_of(std::begin(kKnownFlavors), std::end(kKnownFlavors),
                   [&](const char* known) { return flavorId == known; })) {
    return std::nullopt;
  }
  const std::string key = xbTokenRecordKey(flavorId);
  std::vector<std::string> texts;
  for (const std::string& name : {key, std::string(kLegacyKeyPrefix) + key}) {
    const auto found = map.find(name);
    if (found != map.end() && found->is_string()) addDistinct(texts, found->get<std::string>());
  }
  if (texts.size() != 1 || !acceptableRecord(texts.front())) return std::nullopt;
  return texts.front();
}

QCoro::Task<void> importLegacyPreferences(LegacyImport import) {
  if (!import.secrets || !import.runner) co_return;
  securestore::SecureStore& secrets = *import.secrets;
  const std::string key = xbTokenRecordKey(import.flavorId);
  const std::vector<QString> candidates = legacyPreferenceFiles(import.home);
  // Nearly every start finds no older file: the secure store (a keyring round trip on the
  // way to the first frame) is asked only when there is one to import from.
  if (std::none_of(candidates.begin(), candidates.end(), [](const QString& path) { return QFileInfo(path).isFile(); }))
    co_return;
  auto checking = entryExists(secrets, key);
  const std::optional<bool> exists = co_await std::move(checking);
  if (exists != false) co_return;
  std::vector<std::string> records;
  for (const QString& candidate : candidates) {
    auto reading = readLegacyPlist(candidate, *import.runner);
    const std::optional<Json> map = co_await std::move(reading);
    if (!map) continue;
    if (std::optional<std::string> record = legacyTokenRecord(*map, import.flavorId)) addDistinct(records, *record);
  }
  if (records.size() != 1) co_return;
  // The entry may have been written while the files were read.
  auto checkingAgain = entryExists(secrets, key);
  const std::optional<bool> existsNow = co_await std::move(checkingAgain);
  if (existsNow != false) co_return;
  auto writing = secrets.write(key, records.front());
  const Result<void> written = co_await std::move(writing);
  if (!written) throw providers::MigrationError("Brand preference migration could not be saved");
  auto readingBack = secrets.read(key);
  const Result<std::optional<std::string>> stored = co_await std::move(readingBack);
  if (!stored || *stored != records.front()) {
    throw providers::MigrationError("Brand preference migration could not be verified");
  }
}

QCoro::Task<void> importLegacyPreferences() {
  static process::QProcessCommandRunner runner;
  LegacyImport import;
  import.secrets = &providers::appSecureStore();
  import.runner = &runner;
  if (qEnvironmentVariableIsSet("HOME")) import.home = qEnvironmentVariable("HOME");
  import.flavorId = XboardConfig::current().flavorId;
  auto importing = importLegacyPreferences(std::move(import));
  co_await std::move(importing);
}

}  // namespace korvel::startup
