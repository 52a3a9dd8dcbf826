#pragma once

// The settings the panel publishes before anyone logs in: registration rules, captcha keys (the
// services' public keys, only passed on) and the site's description.

#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct ConfigData {
  std::optional<std::string> tosUrl;
  bool isEmailVerify = false;
  bool isInviteForce = false;
  List<std::string> emailWhitelistSuffix;
  bool isCaptcha = false;
  std::string captchaType;
  std::optional<std::string> recaptchaSiteKey;
  std::optional<std::string> recaptchaV3SiteKey;
  Real recaptchaV3ScoreThreshold = Real(0.5);
  std::optional<std::string> turnstileSiteKey;
  std::string appDescription;
  std::string appUrl;
  std::optional<std::string> logo;
  bool isRecaptcha = false;
  KORVEL_RECORD(ConfigData, tosUrl, isEmailVerify, isInviteForce, emailWhitelistSuffix, isCaptcha, captchaType,
                recaptchaSiteKey, recaptchaV3SiteKey, recaptchaV3ScoreThreshold, turnstileSiteKey, appDescription,
                appUrl, logo, isRecaptcha)
  Json toJson() const;
  static ConfigData fromJson(const Json& json);
};

}  // namespace korvel::panelkit
