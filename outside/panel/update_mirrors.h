#pragma once

// Download mirrors of an application update: one serving the package (whole, or the byte range
// asked for with 206), and the error pages that broken mirrors answer with 200 instead.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <vector>

#include "outside/panel/routes.h"

namespace korvel::outside::panel {

inline constexpr const char* kUpdatePackagePath = "/updates/korvel-update.pkg";
// A mirror that ignores ranges and sends the whole package.
inline constexpr const char* kUpdateWholePackagePath = "/updates/whole/korvel-update.pkg";
inline constexpr const char* kUpdateHtmlErrorPath = "/updates/html-error";
inline constexpr const char* kUpdateJsonErrorPath = "/updates/json-error";
// A page passed off as a package: the right content type, an HTML body.
inline constexpr const char* kUpdateDisguisedPagePath = "/updates/disguised-page";
// The package, answered only after kUpdateSlowDelay: later than a probe waits.
inline constexpr const char* kUpdateSlowPackagePath = "/updates/slow/korvel-update.pkg";
inline constexpr std::chrono::milliseconds kUpdateSlowDelay{5000};
// The client installer a tutorial offers, served as the update package is: the file (206 to a
// range), an HTML error page under an installer's name, and the file too slow for a probe.
inline constexpr const char* kInstallerPath = "/installers/korvel-installer.dmg";
inline constexpr const char* kInstallerHtmlErrorPath = "/installers/error/korvel-installer.dmg";
inline constexpr const char* kInstallerSlowPath = "/installers/slow/korvel-installer.dmg";
// The formats of the installers; each is served under the three paths above with its own
// extension in place of "dmg".
inline constexpr const char* kInstallerFormats[] = {"dmg", "exe", "apk", "appimage", "deb", "rpm"};
// One of the installer paths above for `format`.
QString installerPath(const char* dmgPath, const QString& format);

// The package's bytes: a zip header, then a repeating pattern; larger than a probe's sample.
const QByteArray& updatePackage();

const std::vector<Route>& updateMirrorRoutes();

}  // namespace korvel::outside::panel
