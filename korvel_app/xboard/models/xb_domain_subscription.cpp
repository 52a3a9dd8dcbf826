#include "korvel_app/xboard/models/xb_domain_subscription.h"

#include "panelkit/src/core/models/panel_json.h"
#include "platform/records/json.h"

namespace korvel::xboard {

KORVEL_RECORD_JSON_IMPL(XbDomainSubscription)

XbDomainSubscription parseStoredAccount(const std::string& text) {
  const auto json = records::parseJson(text);
  if (!json.is_object()) throw records::DecodeError("The stored account is not an object");
  // The record reader fills absent keys with defaults; these four the document must carry.
  for (const char* key : {"email", "uuid", "totalBytes", "usedBytes"})
    if (!json.contains(key)) throw records::DecodeError(std::string("The stored account lacks ") + key);
  // The cache holds what the panel answered, so no more than the panel's bounds allow.
  panelkit::checkPanelMemberTextBounds(json);
  return XbDomainSubscription::fromJson(json);
}

}  // namespace korvel::xboard
