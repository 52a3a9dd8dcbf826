#pragma once

// One copy of the application per data directory: an exclusive, non-blocking lock on
// "Korvel.lock" in the data directory, held for the life of the process and released by the
// operating system when the process ends (even by a crash). The file is never deleted.

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

namespace korvel::startup {

inline constexpr const char* kLockFileName = "Korvel.lock";
// Beside the lock file: where the holder listens for a refused start.
inline constexpr const char* kHandOverSuffix = ".handover";
inline constexpr qsizetype kMaxHandOverLink = 8192;

class SingleInstanceLock {
 public:
  // Yields the lock file's path; may fail (no data directory).
  using PathProvider = std::function<QCoro::Task<QString>()>;

  explicit SingleInstanceLock(PathProvider lockPath);
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  // True when this process holds the lock, false when another one does. Once held, answers
  // true without touching the file; callers while an attempt runs share it. Other
  // file-system failures reach the caller, and a later call tries again.
  QCoro::Task<bool> acquire();
  bool isHeld() const;

  // The holder: from now on `onRequest` runs whenever a refused start hands over to this
  // process (a user-only local socket beside the lock file), and `onLink` with the link when
  // the start handed one over. Peers of another user are turned away. Nothing when the lock
  // is not held or when it listens already.
  void listenForHandOver(std::function<void()> onRequest, std::function<void(QString link)> onLink = {});
  // Stops listening and removes the hand-over socket; for an exit that skips destructors.
  void stopListening();
  // A refused start: asks the holder to come forward, or to take `link` (one line of at most
  // kMaxHandOverLink bytes); a holder that does not listen yet is asked again for about a
  // second. False when it could not be reached or the link is too long. Never fails.
  QCoro::Task<bool> handOver(std::optional<QString> link = std::nullopt);

 private:
  struct State;
  static QCoro::Task<bool> _attempt(std::shared_ptr<State> state);

  // Shared with running attempts, which may outlive this object.
  std::shared_ptr<State> _state;
};

// The process's lock, on "Korvel.lock" in the application data directory.
SingleInstanceLock& singleInstanceLock();

// Ends the process at once with exit code 0; output buffers are flushed, nothing else runs.
[[noreturn]] void terminateProcess();

}  // namespace korvel::startup
