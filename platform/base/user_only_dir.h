#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace korvel {

inline constexpr QFileDevice::Permissions kUserOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kUserOnlyDir = kUserOnlyFile | QFileDevice::ExeOwner;

// Creates the missing folders on the way to `dir`, each one user-only (0700). Fails when a
// part of the way is a file or a link.
bool ensureUserOnlyDirectory(const QString& dir);

// Replaces the file at `path` with `bytes` in one step, the file user-only (0600) and the
// missing folders on the way made as above. On failure the old file stays whole and `error`
// (when given) says why.
bool writeUserOnlyFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace korvel
