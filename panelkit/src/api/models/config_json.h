#pragma once

// The reading and writing that the panel's guest configuration and the library's model share:
// the same fourteen fields under the same keys. Include only in .cpp files.

#include <string>

#include "panelkit/src/core/models/panel_json.h"

namespace korvel::panelkit::detail {

// Absent, null, 0 and anything else but a list give the empty list (0 is the panel's "no
// whitelist"); a list gives each element's text form.
List<std::string> suffixListOf(const Json* value);

// A flag of the panel's settings: a boolean, the whole number 1, text holding the number 1 or
// reading "true" in any case.
bool settingFlag(const Json* value);

template <class R>
R readConfig(const Json& json) {
  const PanelJsonReader read(json);
  return {.tosUrl = read.optional<std::string>("tos_url"),
          .isEmailVerify = settingFlag(read.find("is_email_verify")),
          .isInviteForce = settingFlag(read.find("is_invite_force")),
          .emailWhitelistSuffix = suffixListOf(read.find("email_whitelist_suffix")),
          .isCaptcha = settingFlag(read.find("is_captcha")),
          .captchaType = read.orDefault<std::string>("captcha_type", {}),
          .recaptchaSiteKey = read.optional<std::string>("recaptcha_site_key"),
          .recaptchaV3SiteKey = read.optional<std::string>("recaptcha_v3_site_key"),
          .recaptchaV3ScoreThreshold = read.orDefault<Real>("recaptcha_v3_score_threshold", Real(0.5)),
          .turnstileSiteKey = read.optional<std::string>("turnstile_site_key"),
          .appDescription = read.orDefault<std::string>("app_description", {}),
          .appUrl = read.orDefault<std::string>("app_url", {}),
          .logo = read.optional<std::string>("logo"),
          .isRecaptcha = settingFlag(read.find("is_recaptcha"))};
}

// The panel writes an empty whitelist as the number 0, and so do we: the form reads back.
template <class R>
Json writeConfig(const R& config) {
  Json out = panelRecordToJson(config);
  if (config.emailWhitelistSuffix.empty()) out["email_whitelist_suffix"] = 0;
  return out;
}

}  // namespace korvel::panelkit::detail
