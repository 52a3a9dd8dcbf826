#pragma once

// The panel's own small database, "xboard_index.sqlite" in the data directory: which local
// profile belongs to which signed-in owner. Its triggers keep ownership fixed; it owns the queue
// that serialises each owner's profile changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/database/mapping/executor.h"
#include "korvel_app/xboard/services/profile_mutation_queue.h"

namespace korvel::xboard {

inline constexpr const char* kXboardIndexFile = "xboard_index.sqlite";
inline constexpr const char* kOwnershipConflict = "Profile ownership conflict";
inline constexpr const char* kOwnershipImmutable = "Profile ownership is immutable";

// Drops and creates again the two triggers that refuse a second owner of a profile, a second
// profile of an owner, and any change of a row.
void createOwnershipGuards(database::Connection& connection);

class XboardDatabase {
 public:
  static constexpr int kSchemaVersion = 2;

  // `dataDirPath` is read when the first statement arrives.
  explicit XboardDatabase(std::function<std::string()> dataDirPath);
  ~XboardDatabase();
  XboardDatabase(const XboardDatabase&) = delete;
  XboardDatabase& operator=(const XboardDatabase&) = delete;

  // The owner's profile ids under this build's flavour, ascending.
  QCoro::Task<std::vector<std::int64_t>> profileIdsFor(std::string owner);
  // The row (id, flavour, owner); again for the same owner changes nothing; the guards refuse
  // another owner of the id and a second id of the owner.
  QCoro::Task<void> insertProfileIndex(std::int64_t profileId, std::string owner);
  QCoro::Task<void> deleteProfileIndex(std::int64_t profileId);

  ProfileMutationQueue& mutationQueue() { return _queue; }
  const std::shared_ptr<database::QueryExecutor>& executor() const { return _executor; }
  QCoro::Task<void> close();
  // Closes before it returns (see QueryExecutor::closeNow).
  void closeNow() { _executor->closeNow(); }

 private:
  std::shared_ptr<database::QueryExecutor> _executor;
  ProfileMutationQueue _queue;
};

}  // namespace korvel::xboard
