#include "panelkit/src/adapters/xboard/xboard_config_adapter.h"

#include "panelkit/src/core/factory/api_factory.h"

namespace korvel::panelkit {

XBoardConfigAdapter::XBoardConfigAdapter(const ApiFactory& factory) : _api(factory.httpService()) {}

QCoro::Task<ConfigModel> XBoardConfigAdapter::getConfig(ValidityScope scope) {
  const ConfigData config = co_await _api.getConfig(std::move(scope));
  co_return mapConfig(config);
}

ConfigModel XBoardConfigAdapter::mapConfig(const ConfigData& c) {
  return {.tosUrl = c.tosUrl,
          .isEmailVerify = c.isEmailVerify,
          .isInviteForce = c.isInviteForce,
          .emailWhitelistSuffix = c.emailWhitelistSuffix,
          .isCaptcha = c.isCaptcha,
          .captchaType = c.captchaType,
          .recaptchaSiteKey = c.recaptchaSiteKey,
          .recaptchaV3SiteKey = c.recaptchaV3SiteKey,
          .recaptchaV3ScoreThreshold = c.recaptchaV3ScoreThreshold,
          .turnstileSiteKey = c.turnstileSiteKey,
          .appDescription = c.appDescription,
          .appUrl = c.appUrl,
          .logo = c.logo,
          .isRecaptcha = c.isRecaptcha};
}

}  // namespace korvel::panelkit
