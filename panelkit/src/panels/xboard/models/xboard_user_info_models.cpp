#include "panelkit/src/panels/xboard/models/xboard_user_info_models.h"

#include "panelkit/src/core/http/answer_checks.h"
#include "panelkit/src/core/models/panel_json.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(UserInfo)

Json UserInfo::toJson() const { return panelRecordToJson(*this); }

UserInfo UserInfo::fromJson(const Json& json) {
  const PanelJsonReader read(json);
  std::optional<std::string> telegramId;
  // The panel sends the id as a number or as text.
  if (const Json* value = read.find("telegram_id")) telegramId = jsonText(*value);
  return {.email = read.required<std::string>("email"),
          .transferEnable = read.orDefault<Real>("transfer_enable", 0),
          .lastLoginAt = read.time("last_login_at"),
          .createdAt = read.time("created_at"),
          .banned = read.flag("banned", false),
          .remindExpire = read.flag("remind_expire", true),
          .remindTraffic = read.flag("remind_traffic", true),
          .expiredAt = read.time("expired_at"),
          .balance = read.orDefault<Real>("balance", 0),
          .commissionBalance = read.orDefault<Real>("commission_balance", 0),
          .planId = read.optional<std::int64_t>("plan_id"),
          .discount = read.optional<Real>("discount"),
          .commissionRate = read.optional<Real>("commission_rate"),
          .telegramId = std::move(telegramId),
          .uuid = read.required<std::string>("uuid"),
          .avatarUrl = read.orDefault<std::string>("avatar_url", "")};
}

}  // namespace korvel::panelkit
