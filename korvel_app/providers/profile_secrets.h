#pragma once

// The age secret keys of the profiles. A key is a user's private decryption key, so it lives
// in secure storage, one entry per profile, and never in the database row: the profile store
// fills the records it reads from there and writes the entry before the row.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <qcoro/qcorotask.h>

#include "platform/records/collections.h"

namespace korvel::models {
struct Profile;
}
namespace korvel::database {
class Database;
class Tx;
}  // namespace korvel::database
namespace korvel::securestore {
class SecureStore;
}

namespace korvel::providers {

// What secure storage holds for the profiles, as far as this process knows. Event-loop thread
// only; coroutines keep the object alive through their shared pointer.
class ProfileSecrets {
 public:
  // Without a store (tests that do not look at keys) keys are neither read nor kept.
  explicit ProfileSecrets(securestore::SecureStore* store) : _store(store) {}

  // The entry of a profile's key: "profile.<id>.age_secret_key".
  static std::string entryName(std::int64_t profileId);

  // The records with the keys of their entries (an empty key without an entry). A key still in
  // a row is first moved to the profile's entry and its column set to NULL (inside `tx` when
  // given); when that fails the row and the record keep the key and the failure is logged
  // once. An entry that cannot be read gives an empty key and is never deleted afterwards.
  static QCoro::Task<List<models::Profile>> fill(std::shared_ptr<ProfileSecrets> self, database::Database& db,
                                                 List<models::Profile> rows, database::Tx* tx = nullptr);
  // Writes the profile's key to its entry, or deletes the entry when the key is empty. A
  // failure of secure storage is thrown.
  static QCoro::Task<void> store(std::shared_ptr<ProfileSecrets> self, std::int64_t profileId, std::string key);
  // Deletes the entry; a failure is thrown.
  static QCoro::Task<void> remove(std::shared_ptr<ProfileSecrets> self, std::int64_t profileId);

 private:
  securestore::SecureStore* _store;
  // What each entry holds ("" for none), once read or written.
  std::unordered_map<std::int64_t, std::string> _known;
  std::unordered_set<std::int64_t> _unreadable;
  // Profiles whose key could not be moved out of their row, already reported.
  std::unordered_set<std::int64_t> _migrationReported;
};

}  // namespace korvel::providers
