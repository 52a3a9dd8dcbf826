#pragma once

// The two checks with which a write endpoint decides from the normalised answer whether the
// panel accepted and confirmed the write. An unconfirmed write fails with status 200: the panel
// neither refused nor confirmed it, so the caller verifies instead of retrying.

#include "platform/records/any_value.h"

namespace korvel::panelkit {

// Throws ApiException (status 400) with the answer's message, or `fallback`, when "success" is
// false or "status" is "fail".
void throwIfRejected(const Json& answer, const char* fallback = "操作被服务端拒绝");

// throwIfRejected, then throws EndpointException "操作结果尚未确认，请先核对结果" (status 200)
// unless "data" is exactly true.
void requireConfirmedSuccess(const Json& answer);

// The text form of a JSON value: a text as it is, anything else as JSON.
std::string jsonText(const Json& value);

}  // namespace korvel::panelkit
