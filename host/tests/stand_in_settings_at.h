#pragma once

// The stand-in panel build's settings, with the panel at the address an environment variable
// names. No bootstrap mirror and no IP-information service is asked: the stand-in build's are on
// its fixed port, which another test's stand-in may hold at the time.

#include <QtGlobal>
#include <string>

#include "korvel_app/startup/xboard_config.h"

namespace korvel::startup {

// The stand-in panel build's settings, compiled under this name for the driver program.
XboardBuildSettings standInBuildSettings();

inline XboardBuildSettings standInSettingsAt(const char* variable) {
  XboardBuildSettings settings = standInBuildSettings();
  const std::string panel = qEnvironmentVariable(variable).toStdString();
  settings.values.apiBaseUrl = panel;
  settings.values.subscriptionBaseUrl = panel;
  settings.bootstrapMirrors.clear();
  for (std::string& source : settings.values.exitIpSourceUrls) source.clear();
  return settings;
}

}  // namespace korvel::startup
