#include "platform/base/result.h"

#include <ostream>

namespace korvel {

std::string ErrorCode::toString() const {
  if (!_domain) return "unknown";
  std::string text(_domain->name);
  return text.append(".").append(_domain->valueName(_value));
}

std::ostream& operator<<(std::ostream& out, const ErrorCode& code) { return out << code.toString(); }

}  // namespace korvel
