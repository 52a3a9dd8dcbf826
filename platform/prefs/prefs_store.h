#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace korvel::prefs {

// Error codes of the store (Error::code), "prefs.<value>" as text.
enum class PrefsError { openFailed, damaged, unavailable, invalidValue, writeFailed };
const ErrorDomain& errorDomain(PrefsError);

// A typed key-value store kept as one JSON object in one user-only (0600) file.
//
// Every change is written through at once: the whole document is saved atomically (QSaveFile)
// before the call returns, so a crash never leaves a half-written file. A failed save leaves
// both the file and the in-memory values as they were, and is returned to the caller.
//
// A store that could not be opened or read is unavailable: reads give nothing and writes fail
// without touching the file. A document that is not a JSON object is copied aside
// ("<name>.damaged") and the store starts empty; openError() says so.
//
// Getters are strict about types: a value of another type gives nothing, as does a missing key,
// so contains() tells the two apart. Integers read as doubles; doubles never read as integers.
//
// Not thread-safe: use it from one thread (the event loop).
class PrefsStore {
 public:
  // Opens the store at `path`, creating missing folders (0700). The file itself is created on
  // the first change.
  explicit PrefsStore(QString path);
  ~PrefsStore();
  PrefsStore(PrefsStore&&) noexcept;
  PrefsStore& operator=(PrefsStore&&) noexcept;
  PrefsStore(const PrefsStore&) = delete;
  PrefsStore& operator=(const PrefsStore&) = delete;

  const QString& path() const;
  bool available() const;
  // Why the store is unavailable (PrefsError::openFailed), or the damage found and set aside on
  // opening (PrefsError::damaged; the store is then available and empty). Nothing after a clean open.
  const std::optional<Error>& openError() const;
  // Where the damaged document found on opening was kept; nothing after a clean open.
  const std::optional<QString>& damagedCopy() const;

  std::optional<bool> getBool(std::string_view key) const;
  std::optional<std::int64_t> getInt(std::string_view key) const;
  std::optional<double> getDouble(std::string_view key) const;
  std::optional<std::string> getString(std::string_view key) const;
  std::optional<std::vector<std::string>> getStringList(std::string_view key) const;
  std::optional<nlohmann::json> getJson(std::string_view key) const;

  bool contains(std::string_view key) const;
  // Sorted.
  std::vector<std::string> keys() const;

  // Each write saves the document before returning. Values that would not read back the same
  // (non-finite numbers, text that is not UTF-8) fail with PrefsError::invalidValue.
  Result<void> setBool(std::string_view key, bool value);
  Result<void> setInt(std::string_view key, std::int64_t value);
  Result<void> setDouble(std::string_view key, double value);
  Result<void> setString(std::string_view key, std::string_view value);
  Result<void> setStringList(std::string_view key, const std::vector<std::string>& value);
  Result<void> setJson(std::string_view key, const nlohmann::json& value);
  Result<void> remove(std::string_view key);
  Result<void> clear();

 private:
  struct State;

  Result<void> _put(std::string_view key, nlohmann::json value);
  Result<void> _save() const;
  Result<void> _unavailable() const;

  std::unique_ptr<State> _state;
};

}  // namespace korvel::prefs
