#include "korvel_app/providers/profile_secrets.h"

#include <stdexcept>

#include "korvel_app/common/print.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/database.h"
#include "platform/base/describe_error.h"
#include "platform/securestore/secure_store.h"

namespace korvel::providers {

namespace {

[[noreturn]] void throwStoreFailure(const std::string& what, std::int64_t profileId, const Error& error) {
  throw std::runtime_error("Could not " + what + " the secret key of profile " + std::to_string(profileId) + ": " +
                           error.toString());
}

QCoro::Task<void> clearKeyColumn(database::Database& db, database::Tx* tx, std::int64_t profileId) {
  database::ProfilesCompanion cleared;
  cleared.ageSecretKey = std::optional<Secret<std::string>>();
  auto writing = detail::writeWithin(db, tx, [&db, cleared, profileId] {
    return db.profiles().updateOf(cleared, database::columnEquals("id", profileId));
  });
  co_await std::move(writing);
}

}  // namespace

std::string ProfileSecrets::entryName(std::int64_t profileId) {
  return "profile." + std::to_string(profileId) + ".age_secret_key";
}

QCoro::Task<List<models::Profile>> ProfileSecrets::fill(std::shared_ptr<ProfileSecrets> self, database::Database& db,
                                                        List<models::Profile> rows, database::Tx* tx) {
  if (!self->_store) co_return rows;
  std::vector<models::Profile> profiles = rows.toVector();
  for (auto& profile : profiles) {
    const std::int64_t id = profile.id;
    const std::string inRow = profile.ageSecretKey ? profile.ageSecretKey->reveal() : std::string();
    if (!inRow.empty()) {
      // A row of an older version: the key moves to secure storage before the column is cleared.
      // When that fails the row keeps its key and the record carries it; the move is tried
      // again on the next read, and the failure reported once.
      try {
        auto storing = store(self, id, inRow);
        co_await std::move(storing);
        auto clearing = clearKeyColumn(db, tx, id);
        co_await std::move(clearing);
        self->_migrationReported.erase(id);
      } catch (...) {
        if (self->_migrationReported.insert(id).second) {
          common::commonPrint().log("Could not move the secret key of profile " + std::to_string(id) +
                                        " to secure storage; it stays in the database: " +
                                        describeError(std::current_exception()),
                                    common::LogLevel::warning);
        }
      }
      continue;
    }
    if (auto known = self->_known.find(id); known != self->_known.end()) {
      profile.ageSecretKey = Secret<std::string>(known->second);
      continue;
    }
    auto reading = self->_store->read(entryName(id));
    const Result<std::optional<std::string>> read = co_await std::move(reading);
    if (!read) {
      self->_unreadable.insert(id);
      common::commonPrint().log("Could not read the secret key of profile " + std::to_string(id) + ": " +
                                    read.error().toString(),
                                common::LogLevel::warning);
      profile.ageSecretKey = Secret<std::string>(std::string());
      continue;
    }
    const std::string key = read.value().value_or(std::string());
    self->_unreadable.erase(id);
    self->_known[id] = key;
    profile.ageSecretKey = Secret<std::string>(key);
  }
  co_return List<models::Profile>(std::move(profiles));
}

QCoro::Task<void> ProfileSecrets::store(std::shared_ptr<ProfileSecrets> self, std::int64_t profileId, std::string key) {
  if (!self->_store) co_return;
  const auto known = self->_known.find(profileId);
  if (known != self->_known.end() && known->second == key) co_return;
  if (key.empty()) {
    // Never looked up: a profile made here, which has no entry. Unreadable: what the entry
    // holds was never shown, so an empty key is no request to delete it.
    if (known == self->_known.end()) co_return;
    auto removing = remove(self, profileId);
    co_await std::move(removing);
    co_return;
  }
  auto writing = self->_store->write(entryName(profileId), key);
  const Result<void> written = co_await std::move(writing);
  if (!written) throwStoreFailure("store", profileId, written.error());
  self->_unreadable.erase(profileId);
  self->_known[profileId] = std::move(key);
}

QCoro::Task<void> ProfileSecrets::remove(std::shared_ptr<ProfileSecrets> self, std::int64_t profileId) {
  if (!self->_store) co_return;
  auto removing = self->_store->remove(entryName(profileId));
  const Result<void> removed = co_await std::move(removing);
  if (!removed) throwStoreFailure("delete", profileId, removed.error());
  self->_unreadable.erase(profileId);
  self->_known[profileId] = std::string();
}

}  // namespace korvel::providers
