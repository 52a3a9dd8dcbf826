#pragma once

// The subscription sync's door into the rest of the application: writes the panel profile's
// file and row, selects it and has the core apply it, removes a profile, and sweeps stale
// recovery directories of the same owner and profile. Every step stops with
// ProfileSyncCancelled as soon as the caller's sign-in is no longer current.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/profile.h"
#include "korvel_app/xboard/services/profile_file_write.h"
#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/records/collections.h"

namespace korvel::xboard {

// What the port uses of the application: its profile list and table, current profile, profile
// paths, the core's validation and the profile's application.
class ProfileSyncHost {
 public:
  virtual ~ProfileSyncHost() = default;
  // The application (its provider container) still runs.
  virtual bool alive() const = 0;
  virtual QCoro::Task<List<models::Profile>> profiles() = 0;
  virtual std::filesystem::path profilePath(std::int64_t id) const = 0;
  // The standard check of a new profile document: nothing, or the core's message.
  virtual QCoro::Task<std::optional<std::string>> validate(std::string path, std::string ageSecretKey) = 0;
  virtual QCoro::Task<void> upsertProfileRow(models::Profile profile) = 0;
  virtual QCoro::Task<void> deleteProfileRow(std::int64_t id) = 0;
  virtual void invalidateProfiles() = 0;
  virtual std::optional<std::int64_t> currentProfileId() const = 0;
  virtual void setCurrentProfileId(std::optional<std::int64_t> id) = 0;
  // The core takes up the changed current profile, also when the change lands while the
  // start-up still applies the profile as it was.
  virtual void applyChangedProfile() = 0;
  virtual bool proxyRunning() const = 0;
  virtual QCoro::Task<void> stopProxy() = 0;
  // Crash reporting of a failure that does not end the operation.
  virtual void report(std::exception_ptr error, std::string where) = 0;
};

// SQLite's "busy" and "busy, recovering" extended codes (5 and 261) of the innermost error.
bool isDatabaseBusy(std::exception_ptr error);

// `write`, tried at most three times while the database is busy, 100 ms apart;
// `ensureCurrent` before every attempt and pause.
QCoro::Task<void> retryOnDatabaseBusy(EnsureCurrent ensureCurrent, std::function<QCoro::Task<void>()> write,
                                      async::Clock& clock = async::Clock::system());

class MarletProfileSyncPort {
 public:
  MarletProfileSyncPort(std::shared_ptr<ProfileSyncHost> host, async::Clock& clock = async::Clock::system());

  // Writes, validates, commits, stores and selects the profile; the id written. `reserve` runs
  // with the id before any file is written.
  QCoro::Task<std::int64_t> putProfile(std::function<QCoro::Task<void>(std::int64_t)> reserve,
                                       std::function<bool()> isCurrent, std::string label,
                                       std::optional<std::int64_t> id, ProfileRecoveryOwner owner, std::string content);
  QCoro::Task<void> removeProfile(std::int64_t id, ProfileRecoveryOwner owner);
  // Stops using the profile when it is the current one; concurrent calls for one id share one run.
  QCoro::Task<void> deactivateProfile(std::int64_t id);

  // The diagnostics every port shares: each warning kind goes to crash reporting, as a warning
  // log line, once a process.
  static ProfileRecoveryDiagnostics& recoveryDiagnostics();

 private:
  bool _sessionIsCurrent(const std::function<bool()>& isCurrent) const;
  QCoro::Task<void> _runDeactivation(std::int64_t id);

  std::shared_ptr<ProfileSyncHost> _host;
  async::Clock* _clock;
  std::map<std::int64_t, async::Completer<void>> _deactivations;
};

}  // namespace korvel::xboard
