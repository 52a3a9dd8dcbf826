#include "platform/securestore/file_secure_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <nlohmann/json.hpp>

#include "platform/base/user_only_dir.h"
#include "platform/records/json.h"

namespace korvel::securestore {
namespace {

using nlohmann::json;


Error makeError(SecureStoreError code, std::string message, const QString& path) {
  return Error{.code = code, .message = std::move(message), .context = path.toStdString()};
}


// The stored secrets; an absent file holds none.
Result<json> load(const QString& path) {
  QFile file(path);
  if (!file.exists()) return json::object();
  if (!file.open(QIODevice::ReadOnly)) {
    return makeError(SecureStoreError::readFailed, file.errorString().toStdString(), path);
  }
  // A file that others could read is closed to them before anything else happens.
  constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther | QFileDevice::ExeOther;
  if (file.permissions() & kOthers) {
    file.setPermissions(kUserOnlyFile);
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    return makeError(SecureStoreError::readFailed, file.errorString().toStdString(), path);
  }
  json document = records::parseJson<json>(std::string_view(bytes.constData(), bytes.size()), false);
  if (!document.is_object()) return makeError(SecureStoreError::damaged, "the secrets file is not a JSON object", path);
  for (const auto& [key, value] : document.items()) {
    if (!value.is_string()) {
      return makeError(SecureStoreError::damaged, "the secret \"" + key + "\" is not a text", path);
    }
  }
  return document;
}

Result<void> save(const QString& path, const json& document) {
  if (!ensureUserOnlyDirectory(QFileInfo(path).absolutePath())) {
    return makeError(SecureStoreError::writeFailed, "could not create the folder of the secrets file", path);
  }
  const std::string text = document.dump();
  QSaveFile file(path);
  // Unbuffered, so that a short write shows here rather than inside commit().
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return makeError(SecureStoreError::writeFailed, file.errorString().toStdString(), path);
  }
  // Set before the first byte: the temporary file becomes the target and keeps its mode.
  if (!file.setPermissions(kUserOnlyFile) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
      !file.commit()) {
    return makeError(SecureStoreError::writeFailed, file.errorString().toStdString(), path);
  }
  return {};
}

Result<std::optional<std::string>> readSecret(const QString& path, std::string_view key) {
  auto document = load(path);
  if (!document) return document.error();
  auto it = document->find(key);
  if (it == document->end()) return std::optional<std::string>();
  return std::optional<std::string>(it->get<std::string>());
}

Result<void> writeSecret(const QString& path, const std::string& key, const std::string& secret) {
  auto document = load(path);
  if (!document) return document.error();
  json updated = std::move(document).value();
  // Secrets must read back as they were written; JSON texts are UTF-8.
  try {
    updated[key] = secret;
    (void)updated.dump();
  } catch (const json::exception&) {
    return makeError(SecureStoreError::writeFailed, "a key or secret is not UTF-8 text", path);
  }
  return save(path, updated);
}

Result<void> removeSecret(const QString& path, const std::string& key) {
  auto document = load(path);
  if (!document) return document.error();
  json updated = std::move(document).value();
  if (updated.erase(key) == 0) return {};
  return save(path, updated);
}

}  // namespace

FileSecureStore::FileSecureStore(QString path) : _path(QFileInfo(path).absoluteFilePath()) {}

// The file is small and local: each call does its work at once and ends without suspending.
QCoro::Task<Result<std::optional<std::string>>> FileSecureStore::read(std::string key) {
  co_return readSecret(_path, key);
}

QCoro::Task<Result<void>> FileSecureStore::write(std::string key, std::string secret) {
  co_return writeSecret(_path, key, secret);
}

QCoro::Task<Result<void>> FileSecureStore::remove(std::string key) { co_return removeSecret(_path, key); }

}  // namespace korvel::securestore
