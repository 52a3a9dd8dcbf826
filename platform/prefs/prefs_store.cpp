#include "platform/prefs/prefs_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/base/redact.h"
#include "platform/base/user_only_dir.h"
#include "platform/records/json.h"

namespace korvel::prefs {

using nlohmann::json;

struct PrefsStore::State {
  QString path;
  json document = json::object();
  bool available = false;
  std::optional<Error> openError;
  std::optional<QString> damagedCopy;
};

namespace {

// Damaged copies are never overwritten; this bounds how many we keep beside one document.
constexpr int kMaxDamagedCopies = 100;

Error makeError(PrefsError code, std::string message, const QString& path) {
  return Error{.code = code, .message = std::move(message), .context = path.toStdString()};
}


// Replaces `path` with `bytes` in one step, user-only; on failure the old file stays whole.
Result<void> writeAtomically(const QString& path, const QByteArray& bytes) {
  if (!ensureUserOnlyDirectory(QFileInfo(path).absolutePath())) {
    return makeError(PrefsError::writeFailed, "could not create the folder of the file", path);
  }
  QSaveFile file(path);
  // Unbuffered: a short write in the flush inside commit() goes unnoticed and the truncated
  // file would replace the good one; written directly, every short write shows here.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return makeError(PrefsError::writeFailed, file.errorString().toStdString(), path);
  }
  // The temporary file becomes the target, so its mode is the one the target keeps.
  if (!file.setPermissions(kUserOnlyFile) || file.write(bytes) != bytes.size() ||
      file.error() != QFileDevice::NoError || !file.commit()) {
    return makeError(PrefsError::writeFailed, file.errorString().toStdString(), path);
  }
  return {};
}

// Keeps `bytes` of a damaged document beside it and returns the copy's path. An earlier copy
// with the same bytes is reused, so reopening the same damaged file adds nothing.
Result<QString> keepDamagedCopy(const QString& path, const QByteArray& bytes) {
  for (int i = 0; i < kMaxDamagedCopies; ++i) {
    QString candidate = path + QStringLiteral(".damaged");
    if (i > 0) candidate += QLatin1Char('.') + QString::number(i);
    const QFileInfo info(candidate);
    if (info.exists() || info.isSymLink()) {
      if (info.isFile() && info.size() == bytes.size()) {
        QFile earlier(candidate);
        if (earlier.open(QIODevice::ReadOnly) && earlier.readAll() == bytes) return candidate;
      }
      continue;
    }
    auto written = writeAtomically(candidate, bytes);
    if (!written) return written.error();
    return candidate;
  }
  return makeError(PrefsError::writeFailed, "too many damaged copies are kept already", path);
}

// True when `value` survives being written and read back unchanged (no NaN or infinity, which
// JSON writes as null; no text that is not UTF-8).
bool readsBackSame(const json& value) {
  try {
    return records::parseJson<json>(value.dump()) == value;
  } catch (const json::exception&) {
    return false;
  }
}

const json* find(const json& document, std::string_view key) {
  const auto it = document.find(key);
  return it == document.end() ? nullptr : &*it;
}

}  // namespace

PrefsStore::PrefsStore(QString path) : _state(std::make_unique<State>()) {
  State& state = *_state;
  state.path = QFileInfo(path).absoluteFilePath();
  const auto fail = [&](std::string message) {
    state.openError = makeError(PrefsError::openFailed, std::move(message), state.path);
  };

  if (!ensureUserOnlyDirectory(QFileInfo(state.path).absolutePath())) {
    fail("could not create the folder of the preferences file");
    return;
  }
  const QFileInfo info(state.path);
  if (!info.exists()) {
    state.available = true;
    return;
  }
  if (!info.isFile()) {
    fail("the preferences path is not a regular file");
    return;
  }
  QFile file(state.path);
  if (!file.open(QIODevice::ReadOnly)) {
    fail("could not read the preferences file: " + file.errorString().toStdString());
    return;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    fail("could not read the preferences file: " + file.errorString().toStdString());
    return;
  }

  std::string damage;
  try {
    json document = records::parseJson<json>(std::string_view(bytes.constData(), bytes.size()));
    if (document.is_object()) {
      state.document = std::move(document);
      state.available = true;
      return;
    }
    damage = std::string("the preferences document is not a JSON object but ") + document.type_name();
  } catch (const json::exception& e) {
    damage = "the preferences document is not valid JSON: " + withoutQuotedInput(e.what());
  }

  // Starting empty would overwrite the damaged file on the next change, so keep its bytes first;
  // without a copy the store stays closed and the file untouched.
  auto copy = keepDamagedCopy(state.path, bytes);
  if (!copy) {
    fail(damage + "; could not keep a copy of it: " + copy.error().message);
    return;
  }
  state.available = true;
  state.damagedCopy = *copy;
  state.openError = makeError(
      PrefsError::damaged, damage + "; kept a copy in " + copy->toStdString() + " and started empty", state.path);
}

PrefsStore::~PrefsStore() = default;
PrefsStore::PrefsStore(PrefsStore&&) noexcept = default;
PrefsStore& PrefsStore::operator=(PrefsStore&&) noexcept = default;

const QString& PrefsStore::path() const { return _state->path; }

bool PrefsStore::available() const { return _state->available; }

const std::optional<Error>& PrefsStore::openError() const { return _state->openError; }

const std::optional<QString>& PrefsStore::damagedCopy() const { return _state->damagedCopy; }

std::optional<bool> PrefsStore::getBool(std::string_view key) const {
  const json* value = find(_state->document, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::int64_t> PrefsStore::getInt(std::string_view key) const {
  const json* value = find(_state->document, key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  // Non-negative integers read from the file are unsigned; some do not fit.
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  return value->get<std::int64_t>();
}

std::optional<double> PrefsStore::getDouble(std::string_view key) const {
  const json* value = find(_state->document, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<std::string> PrefsStore::getString(std::string_view key) const {
  const json* value = find(_state->document, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::vector<std::string>> PrefsStore::getStringList(std::string_view key) const {
  const json* value = find(_state->document, key);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> list;
  list.reserve(value->size());
  for (const json& item : *value) {
    if (!item.is_string()) return std::nullopt;
    list.push_back(item.get<std::string>());
  }
  return list;
}

std::optional<json> PrefsStore::getJson(std::string_view key) const {
  const json* value = find(_state->document, key);
  if (!value) return std::nullopt;
  return *value;
}

bool PrefsStore::contains(std::string_view key) const { return find(_state->document, key) != nullptr; }

std::vector<std::string> PrefsStore::keys() const {
  std::vector<std::string> result;
  result.reserve(_state->document.size());
  for (const auto& item : _state->document.items()) result.push_back(item.key());
  return result;
}

Result<void> PrefsStore::setBool(std::string_view key, bool value) { return _put(key, value); }

Result<void> PrefsStore::setInt(std::string_view key, std::int64_t value) { return _put(key, value); }

Result<void> PrefsStore::setDouble(std::string_view key, double value) { return _put(key, value); }

Result<void> PrefsStore::setString(std::string_view key, std::string_view value) {
  return _put(key, std::string(value));
}

Result<void> PrefsStore::setStringList(std::string_view key, const std::vector<std::string>& value) {
  return _put(key, value);
}

Result<void> PrefsStore::setJson(std::string_view key, const json& value) { return _put(key, value); }

Result<void> PrefsStore::remove(std::string_view key) {
  if (!_state->available) return _unavailable();
  json& document = _state->document;
  const auto it = document.find(key);
  if (it == document.end()) return {};
  json previous = std::move(*it);
  document.erase(it);
  auto saved = _save();
  if (!saved) document[std::string(key)] = std::move(previous);
  return saved;
}

Result<void> PrefsStore::clear() {
  if (!_state->available) return _unavailable();
  json previous = std::exchange(_state->document, json::object());
  auto saved = _save();
  if (!saved) _state->document = std::move(previous);
  return saved;
}

Result<void> PrefsStore::_put(std::string_view key, json value) {
  if (!_state->available) return _unavailable();
  if (!readsBackSame(json(std::string(key))) || !readsBackSame(value)) {
    return makeError(PrefsError::invalidValue,
                     "the value under \"" + std::string(key) + "\" would not read back the same (" +
                         "a non-finite number or text that is not UTF-8)",
                     _state->path);
  }
  json& document = _state->document;
  std::optional<json> previous;
  if (const auto it = document.find(key); it != document.end()) previous = std::move(*it);
  const std::string name(key);
  document[name] = std::move(value);
  auto saved = _save();
  // Keep memory equal to the file: undo the change when it did not reach the disk.
  if (!saved) {
    if (previous) {
      document[name] = std::move(*previous);
    } else {
      document.erase(name);
    }
  }
  return saved;
}

Result<void> PrefsStore::_save() const {
  std::string text;
  try {
    text = _state->document.dump(2) + '\n';
  } catch (const json::exception& e) {
    return makeError(PrefsError::invalidValue, e.what(), _state->path);
  }
  return writeAtomically(_state->path, QByteArray::fromStdString(text));
}

Result<void> PrefsStore::_unavailable() const {
  std::string message = "the preferences store is not available";
  if (_state->openError) message += ": " + _state->openError->message;
  return makeError(PrefsError::unavailable, std::move(message), _state->path);
}

const ErrorDomain& errorDomain(PrefsError) {
  static constexpr std::string_view kNames[] = {"open_failed", "damaged", "unavailable", "invalid_value",
                                                "write_failed"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(PrefsError::writeFailed) + 1);
  static constexpr ErrorDomain kDomain{"prefs", kNames};
  return kDomain;
}

}  // namespace korvel::prefs
