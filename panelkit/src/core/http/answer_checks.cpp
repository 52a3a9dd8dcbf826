#include "panelkit/src/core/http/answer_checks.h"

#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/models/panel_json.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

std::string jsonText(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

void throwIfRejected(const Json& answer, const char* fallback) {
  if (!answer.is_object()) return;
  const auto success = answer.find("success");
  const auto status = answer.find("status");
  const bool rejected = (success != answer.end() && *success == false) || (status != answer.end() && *status == "fail");
  if (!rejected) return;
  const auto message = answer.find("message");
  if (message == answer.end() || message->is_null()) throw ApiException(fallback, 400);
  checkPanelTextBounds(*message, "message");
  throw ApiException(jsonText(*message), 400);
}

void requireConfirmedSuccess(const Json& answer) {
  throwIfRejected(answer);
  if (answer.is_object()) {
    const auto data = answer.find("data");
    if (data != answer.end() && *data == true) return;
  }
  throw EndpointException("操作结果尚未确认，请先核对结果", 200);
}

}  // namespace korvel::panelkit
