#include <charconv>
#include <cmath>
#include <string>

#include "platform/records/record.h"

namespace korvel::records::detail {

// Doubles always show a fraction (1.0, 0.5), as in every text form of the application.
void appendDouble(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-Infinity" : "Infinity";
    return;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view s(buf, std::size_t(res.ptr - buf));
  out += s;
  if (s.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void appendFieldsText(std::string& out, std::string_view kind, const TextSlot* fieldSlots, std::size_t count) {
  out += kind;
  out += '(';
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += fieldSlots[i].name;
    out += ": ";
    if (!isUrlKey(fieldSlots[i].name)) {
      fieldSlots[i].append(out, fieldSlots[i].at);
      continue;
    }
    // Subscription and download addresses carry tokens in their query.
    std::string address;
    fieldSlots[i].append(address, fieldSlots[i].at);
    out += redactedUrl(address);
  }
  out += ')';
}

std::size_t combineFieldHashes(std::size_t seed, const HashSlot* fieldSlots, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) seed = hashCombine(seed, fieldSlots[i].hash(fieldSlots[i].at));
  return seed;
}

}  // namespace korvel::records::detail
