#pragma once

// The client download packages that tutorial download links name.

#include <QString>
#include <optional>

#include "korvel_app/models/enum_constants.h"
#include "korvel_app/models/enums.h"

namespace korvel::xboard::html {

// The package of a download link's platform, slot and APK attributes: an Android link without a
// slot names its slot by the APK attribute. The first package in table order, or nothing.
std::optional<models::TutorialPackage> tutorialPackageForLink(const QString& platform, const std::optional<QString>& slot,
                                                              const QString& apk);

// `url` is an http(s) address with a host, no user information, and a path ending in the
// package's file extension (any case).
bool tutorialPackageAccepts(models::TutorialPackage package, const QString& url);

}  // namespace korvel::xboard::html
