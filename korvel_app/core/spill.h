#pragma once

// Results that the core writes to a file rather than the socket. Spill files live directly in
// the directory "responses" of the data directory; the application reads each one once, in
// the background, and deletes it. A path anywhere else is refused and left alone.

#include <QString>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/core/method.h"

namespace korvel::core {

// "responses" in the data directory, normalised; nothing while the data directory is unknown
// (then no path is a spill path).
std::optional<QString> spillDirectory();

// Whether `path` is absolute, made of plain names only (no NUL byte, ".", ".." or empty
// component), and its parent directory is `spillDir`. Files in sub-directories do not count.
bool isInResponsesDir(const std::string& path, const std::optional<QString>& spillDir);

// Reads a spill file holding one whole response, decodes it and, for a connection list
// without error or file, decodes the connections too; the file is deleted afterwards, also
// when reading failed (then the first error is raised). For a background worker: it touches
// nothing but the file. A symbolic link is not followed.
CoreMethodResponse readSpilledResponse(const std::string& path, CoreMethod method);

// The response that a response naming a spill file stands for. Never fails: a path outside
// the spill directory, or a file that cannot be read or decoded, gives a response with the
// same id and an error of code spillError.
QCoro::Task<CoreMethodResponse> resolveSpilledResponse(CoreMethodResponse response, CoreMethod method,
                                                       std::optional<QString> spillDir);

// The text of a spill file named by a core result; the file is deleted after reading.
// CoreMethodException spillError for a path outside the spill directory.
QCoro::Task<std::string> readSpilledText(std::string path);
QCoro::Task<std::string> readSpilledText(std::string path, std::optional<QString> spillDir);

// Deletes the file named by `value` when it is a text and a spill path; anything else is
// ignored, and so are file-system errors.
QCoro::Task<> discardSpilledFile(Json value);
QCoro::Task<> discardSpilledFile(Json value, std::optional<QString> spillDir);

}  // namespace korvel::core
