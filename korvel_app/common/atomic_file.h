#pragma once

// Files that the core or the store reads are never seen half-written: the text goes to a
// temporary file beside the target, which is then moved over it. The move is retried for a
// while, since a reader that holds the target open can make it fail for a moment.

#include <QByteArray>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"

namespace korvel::common {

struct AtomicWriteOptions {
  // Moves `from` over `to`; the file system's rename when none. A returned error is a
  // file-system failure, which is retried.
  std::function<std::error_code(const std::string& from, const std::string& to)> rename;
  // Times the waits between attempts; the system clock when none.
  async::Clock* clock = nullptr;
};

inline constexpr int kRenameAttempts = 10;
inline constexpr std::chrono::milliseconds kRenameRetryDelay{50};

// Moves `from` over `to`, waiting 50 ms after each file-system failure, 10 attempts in all;
// the last failure is raised as std::filesystem::filesystem_error. Other failures are raised
// at once.
QCoro::Task<> renameWithRetry(std::string from, std::string to, AtomicWriteOptions options = {});

// Every file written here is user-only (0600) and every folder made for it too (0700): the
// documents hold server passwords.

// Writes `text` as UTF-8 to "<path>.<process id>.tmp" (creating its folders), flushes it and
// renames it over `path`. On any failure the temporary file is removed and the first failure
// raised; the target keeps what it held.
QCoro::Task<> writeFileAtomically(std::string path, std::string text, AtomicWriteOptions options = {});

// Writes the whole of `bytes` (or UTF-8 `text`) to `path` in place, making its folders; in a
// background worker. For files nobody reads before they are complete (a temporary file that
// is checked and then moved into place). A file-system failure is thrown.
QCoro::Task<> safeWriteFile(std::string path, QByteArray bytes);
QCoro::Task<> safeWriteFile(std::string path, std::string text);

// A new name for a temporary file: "temp", the time in microseconds and eight random
// lower-case letters.
std::string temporaryFileName();
// Whether `fileName` is a file that a write in progress uses: a name from temporaryFileName or
// the "<name>.<process id>.tmp" of writeFileAtomically. Clean-ups leave such files alone.
bool isTemporaryFileName(std::string_view fileName);

}  // namespace korvel::common
