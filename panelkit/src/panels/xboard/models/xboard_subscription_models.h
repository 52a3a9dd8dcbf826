#pragma once

// The panel's record of the user's subscription. The token, the proxy credential and the
// subscription address's last segment never show in a text form.

#include <cstdint>
#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct PlanDetails {
  std::optional<std::string> name;
  std::optional<std::int64_t> id;
  std::optional<Real> price;  // as the panel sends it, no unit conversion
  std::optional<std::string> description;
  std::optional<std::int64_t> transferEnable;
  std::optional<std::int64_t> speedLimit;
  KORVEL_RECORD(PlanDetails, name, id, price, description, transferEnable, speedLimit)
  Json toJson() const;
  static PlanDetails fromJson(const Json& json);
};

struct SubscriptionInfo {
  // Carries the subscription token as its last path segment: shown without it.
  std::optional<TokenPathUrl> subscribeUrl;
  std::optional<PlanDetails> plan;
  std::optional<Secret<std::string>> token;
  std::optional<DateTime> expiredAt;
  std::optional<std::int64_t> u;  // uploaded bytes
  std::optional<std::int64_t> d;  // downloaded bytes
  std::optional<std::int64_t> transferEnable;
  std::optional<std::int64_t> planId;
  std::optional<std::string> email;
  std::optional<Secret<std::string>> uuid;  // the proxy credential
  std::optional<std::int64_t> deviceLimit;
  std::optional<std::int64_t> speedLimit;
  std::optional<DateTime> nextResetAt;
  std::optional<std::int64_t> resetDay;
  KORVEL_RECORD(SubscriptionInfo, subscribeUrl, plan, token, expiredAt, u, d, transferEnable, planId, email, uuid,
                deviceLimit, speedLimit, nextResetAt, resetDay)
  Json toJson() const;
  static SubscriptionInfo fromJson(const Json& json);
};

}  // namespace korvel::panelkit
