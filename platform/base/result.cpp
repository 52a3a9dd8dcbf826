#include "platform/base/result.h"

#include <ostream>

namespace korvel {

std::string ErrorCode::toString() const {
  if (!_domain) return "unknown";
  std::string text(_domain->name);
  const auto& names = _domain->valueNames;
  const auto index = static_cast<std::size_t>(_value);
  return text.append(".").append(index < names.size() ? names[index] : std::string_view("unknown"));
}

std::ostream& operator<<(std::ostream& out, const ErrorCode& code) { return out << code.toString(); }

}  // namespace korvel
