#pragma once

#include <QFileDevice>
#include <QString>

namespace korvel {

inline constexpr QFileDevice::Permissions kUserOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kUserOnlyDir = kUserOnlyFile | QFileDevice::ExeOwner;

// Creates the missing folders on the way to `dir`, each one user-only (0700). Fails when a
// part of the way is a file or a link.
bool ensureUserOnlyDirectory(const QString& dir);

}  // namespace korvel
