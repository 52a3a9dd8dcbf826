#include "korvel_app/xboard/models/xb_domain_types.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace korvel::xboard {

KORVEL_RECORD_IMPL(PaymentMethodItem)
KORVEL_RECORD_IMPL(CouponInfo)

namespace {

constexpr std::int64_t kMaxCents = 9007199254740991;

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

DateTime dateTimeFromSeconds(std::int64_t seconds) {
  if (seconds <= 0) return DateTime::now();
  return DateTime::fromSecondsSinceEpoch(seconds);
}

std::optional<std::int64_t> parseYuanToCents(std::string_view text) {
  text = trimmed(text);
  std::string_view whole = text;
  std::string_view fraction;
  if (const auto dot = text.find('.'); dot != std::string_view::npos) {
    whole = text.substr(0, dot);
    fraction = text.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 2 || !allDigits(fraction)) return std::nullopt;
  }
  if (!allDigits(whole)) return std::nullopt;
  whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
  // More digits than the largest amount has cannot be in range, and would overflow.
  if (whole.size() > 16) return std::nullopt;
  std::int64_t units = 0;
  if (!whole.empty()) std::from_chars(whole.data(), whole.data() + whole.size(), units);
  std::int64_t hundredths = 0;
  for (std::size_t i = 0; i < 2; ++i) hundredths = hundredths * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  if (units > (kMaxCents - hundredths) / 100) return std::nullopt;
  const std::int64_t cents = units * 100 + hundredths;
  if (cents == 0) return std::nullopt;
  return cents;
}

std::optional<std::int64_t> yuanToCents(double yuan) {
  if (!std::isfinite(yuan)) return std::nullopt;
  // Fixed notation: a large balance must not turn into an exponent the rule refuses.
  char buffer[400];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, yuan, std::chars_format::fixed);
  if (written.ec != std::errc{}) return std::nullopt;
  return parseYuanToCents(std::string_view(buffer, std::size_t(written.ptr - buffer)));
}

}  // namespace korvel::xboard
