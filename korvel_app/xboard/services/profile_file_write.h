#pragma once

// The crash-safe replacement of a panel profile's file. The new content is prepared in a
// user-only recovery directory beside the file (a marker naming its owner, the candidate, the
// previous content), the file is replaced by one rename, and the previous content can be put
// back. Every step refuses to touch an entry that is not what it expects: a file changed by
// someone else is never overwritten, and material that cannot be placed stays on disk.

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "korvel_app/models/enums.h"

namespace korvel::xboard {

using models::ProfileRecoveryWarning;

inline constexpr const char* kRecoveryPrefix = ".xb-profile-";

// The sign-in that asked for the write is no longer current.
class ProfileSyncCancelled : public std::runtime_error {
 public:
  ProfileSyncCancelled() : std::runtime_error("Profile sync cancelled") {}
};

// The core could not validate the content (unavailable, disconnected, timed out).
class ProfileValidationUnavailable : public std::runtime_error {
 public:
  explicit ProfileValidationUnavailable(std::exception_ptr cause)
      : std::runtime_error("Profile validation temporarily unavailable"), _cause(std::move(cause)) {}
  const std::exception_ptr& cause() const { return _cause; }

 private:
  std::exception_ptr _cause;
};

// Preparing failed and removing its recovery directory failed as well.
class XbProfilePreparationFailure : public std::runtime_error {
 public:
  XbProfilePreparationFailure() : std::runtime_error("Profile staging failed; temporary cleanup also failed") {}
};

struct ProfileRecoveryOwner {
  std::string flavor;
  std::string owner;
};

// Passes each kind of warning on once.
struct ProfileRecoveryDiagnostics {
  std::function<void(ProfileRecoveryWarning)> onWarning;
  std::set<ProfileRecoveryWarning> reported;

  // Errors of onWarning are swallowed.
  void warn(ProfileRecoveryWarning warning);
};

enum class EntryType { notFound, file, directory, link };

// The entry's type without following links. "Not found" is confirmed by listing the parent.
EntryType entityTypeOf(const std::filesystem::path& path);
// `code` says "no such entry" and the entry is indeed not there.
bool isNotFound(const std::filesystem::path& path, std::error_code code);
// Deletes a file, a link or an empty directory; its absence is no failure.
void deleteIfPresent(const std::filesystem::path& path);

using EnsureCurrent = std::function<void()>;

class XbProfileFileWrite {
 public:
  // The content staged beside `target` in a new recovery directory with its marker.
  static XbProfileFileWrite prepare(const std::string& content, EnsureCurrent ensureCurrent,
                                    const ProfileRecoveryOwner& owner, const std::filesystem::path& target);

  // Replaces the target by the candidate; refuses when the target changed since it was read.
  void commit();
  // Puts the previous content back (deletes the target when there was none); refuses, keeping
  // the backup, when the target changed since the replacement.
  void rollback();
  bool markSettled();
  // Removes the recovery directory; the failure is given back, not thrown. Nothing while a
  // rollback failed: the backup stays.
  std::exception_ptr cleanup();

  const std::filesystem::path& target() const { return _target; }
  const std::filesystem::path& directory() const { return _directory; }
  bool replaced() const { return _replaced; }

 private:
  XbProfileFileWrite() = default;
  std::optional<std::string> _readTarget() const;
  template <class F>
  auto _retry(F action);

  std::filesystem::path _target;
  std::filesystem::path _directory;
  std::filesystem::path _candidate;
  std::filesystem::path _previous;
  EnsureCurrent _ensureCurrent;
  std::optional<std::string> _backup;
  std::optional<std::string> _written;
  bool _replaced = false;
  bool _settled = false;
  bool _restoring = false;
};

// Removes a recovery directory entry by entry: only the names it may hold, and the marker last.
void removeRecoveryDirectory(const std::filesystem::path& directory, EnsureCurrent ensureCurrent = {});

// Removes the recovery directories beside `profilePath` whose final marker names this owner and
// this profile (nothing is restored from them). Others, and those still pending, stay.
void sweepRecoveryDirectories(ProfileRecoveryDiagnostics& diagnostics, const ProfileRecoveryOwner& owner,
                              const std::filesystem::path& profilePath, EnsureCurrent ensureCurrent = {},
                              std::optional<std::filesystem::path> excludeDirectory = std::nullopt);

// Removes the recovery directories in `profilesDir` that a stopped process left before it staged
// anything: nothing in them but, at most, the marker not yet under its final name (no owner, no
// content, so no sweep of an owner ever takes them). Only while the data folder's lock is held,
// before any write of this process: a write of its own may be at that very step. Answers how
// many went; one that cannot be removed stays.
int removeUnstagedRecoveryDirectories(const std::filesystem::path& profilesDir);

}  // namespace korvel::xboard
