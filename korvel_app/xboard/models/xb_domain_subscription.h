#pragma once

// The user's subscription as the account screens see it. The uuid is the proxy credential: the
// text form masks it, the JSON (for the subscription cache) keeps it.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/records/record.h"

namespace korvel::xboard {

struct XbDomainSubscription {
  std::string email;
  Secret<std::string> uuid;
  std::optional<std::string> planName;
  std::int64_t totalBytes = 0;
  std::int64_t usedBytes = 0;
  std::optional<DateTime> expiredAt;
  std::optional<DateTime> nextResetAt;
  std::optional<std::int64_t> resetDay;
  std::optional<std::int64_t> planId;
  KORVEL_JSON_RECORD(XbDomainSubscription, email, uuid, planName, totalBytes, usedBytes, expiredAt, nextResetAt,
                     resetDay, planId)
};

// The account document the subscription cache keeps: e-mail, uuid and both byte counts are
// required, the rest may be absent or null. Throws when the text is not such a document, or
// holds a text beyond the panel's bound of its field.
XbDomainSubscription parseStoredAccount(const std::string& text);

}  // namespace korvel::xboard
