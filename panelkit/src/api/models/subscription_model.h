#pragma once

// The subscription the application receives: SubscriptionInfo's fields, one to one.

#include <cstdint>
#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct SubscriptionPlanModel {
  std::optional<std::string> name;
  std::optional<std::int64_t> id;
  std::optional<Real> price;  // as the panel sends it, no unit conversion
  std::optional<std::string> description;
  std::optional<std::int64_t> transferEnable;
  std::optional<std::int64_t> speedLimit;
  KORVEL_RECORD(SubscriptionPlanModel, name, id, price, description, transferEnable, speedLimit)
  Json toJson() const;
};

struct SubscriptionModel {
  // Carries the subscription token as its last path segment: shown without it.
  std::optional<TokenPathUrl> subscribeUrl;
  std::optional<SubscriptionPlanModel> plan;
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
  KORVEL_RECORD(SubscriptionModel, subscribeUrl, plan, token, expiredAt, u, d, transferEnable, planId, email, uuid,
                deviceLimit, speedLimit, nextResetAt, resetDay)
  Json toJson() const;
};

}  // namespace korvel::panelkit
