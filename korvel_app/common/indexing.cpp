#include "korvel_app/common/indexing.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace korvel::common {

namespace {

constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kBase = 62;
constexpr std::string_view kSmallestInteger = "A00000000000000000000000000";

[[noreturn]] void fail(std::string message) { throw std::invalid_argument(std::move(message)); }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 36;
  return -1;
}

bool isDigitRun(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return digitValue(c) >= 0; });
}

std::size_t integerLength(char head) {
  if (head >= 'a' && head <= 'z') return static_cast<std::size_t>(head - 'a') + 2;
  if (head >= 'A' && head <= 'Z') return static_cast<std::size_t>('Z' - head) + 2;
  fail("Invalid order key head: " + std::string(1, head));
}

std::string integerPart(const std::string& key) {
  if (key.empty()) fail("Invalid order key: ");
  const std::size_t length = integerLength(key[0]);
  if (length > key.size()) fail("Invalid order key: " + key);
  return key.substr(0, length);
}

void validateKey(const std::string& key) {
  if (key == kSmallestInteger) fail("Invalid order key: " + key);
  const std::string integer = integerPart(key);
  // Characters outside the digit alphabet would index past it.
  if (!isDigitRun(std::string_view(key).substr(1))) fail("Invalid order key: " + key);
  if (key.size() > integer.size() && key.back() == '0') fail("Invalid order key: " + key);
}

void validateInteger(const std::string& integer) {
  if (integer.empty() || integerLength(integer[0]) != integer.size()) {
    fail("Invalid integer part of order key: " + integer);
  }
}

std::optional<std::string> incrementInteger(const std::string& x) {
  validateInteger(x);
  const char head = x[0];
  std::string digits = x.substr(1);
  bool carry = true;
  for (auto i = digits.size(); carry && i-- > 0;) {
    const int d = digitValue(digits[i]) + 1;
    if (d == kBase) {
      digits[i] = '0';
    } else {
      digits[i] = kDigits[static_cast<std::size_t>(d)];
      carry = false;
    }
  }
  if (!carry) return head + digits;
  if (head == 'Z') return std::string("a0");
  if (head == 'z') return std::nullopt;
  const char next = static_cast<char>(head + 1);
  if (next > 'a') {
    digits.push_back('0');
  } else {
    digits.pop_back();  // the negative range shrinks
  }
  return next + digits;
}

std::optional<std::string> decrementInteger(const std::string& x) {
  validateInteger(x);
  const char head = x[0];
  std::string digits = x.substr(1);
  bool borrow = true;
  for (auto i = digits.size(); borrow && i-- > 0;) {
    const int d = digitValue(digits[i]) - 1;
    if (d == -1) {
      digits[i] = 'z';
    } else {
      digits[i] = kDigits[static_cast<std::size_t>(d)];
      borrow = false;
    }
  }
  if (!borrow) return head + digits;
  if (head == 'a') return std::string("Zz");
  if (head == 'A') return std::nullopt;
  const char previous = static_cast<char>(head - 1);
  if (previous < 'Z') {
    digits.push_back('z');
  } else {
    digits.pop_back();
  }
  return previous + digits;
}

// A digit run strictly between a and b (b absent: above a). Written as a loop over views:
// each round fixes a prefix of the result and narrows the bounds, as the recursive form would.
std::string midpoint(std::string_view a, std::optional<std::string_view> upper) {
  // A flag and a view rather than the optional: GCC cannot follow the optional through the loop.
  bool hasB = upper.has_value();
  std::string_view b = upper.value_or(std::string_view());
  std::string out;
  while (true) {
    if (hasB && !(a < b)) {
      fail("Second order key must be greater than the first: " + std::string(a) + ", " + std::string(b));
    }
    if ((!a.empty() && a.back() == '0') || (hasB && !b.empty() && b.back() == '0')) {
      fail("Trailing zeros are not allowed: " + std::string(a) + ", " + (hasB ? std::string(b) : std::string("null")));
    }
    if (hasB) {
      std::size_t n = 0;
      while (n < b.size() && b[n] == (n < a.size() ? a[n] : '0')) ++n;
      if (n > 0) {
        out += b.substr(0, n);
        a = n < a.size() ? a.substr(n) : std::string_view();
        b = b.substr(n);
        continue;
      }
    }
    const int digitA = a.empty() ? 0 : digitValue(a[0]);
    const int digitB = (hasB && !b.empty()) ? digitValue(b[0]) : kBase;
    if (digitB - digitA > 1) {
      out += kDigits[static_cast<std::size_t>((digitA + digitB + 1) / 2)];
      return out;
    }
    if (hasB && b.size() > 1) {
      out += b[0];
      return out;
    }
    out += kDigits[static_cast<std::size_t>(digitA)];
    if (!a.empty()) a.remove_prefix(1);
    hasB = false;
  }
}

}  // namespace

std::string Indexing::generateKeyBetween(const Key& a, const Key& b) const {
  if (a) validateKey(*a);
  if (b) validateKey(*b);
  if (a && b && !(*a < *b)) fail("Second order key must be greater than the first: " + *a + ", " + *b);
  if (!a && !b) return "a0";

  if (!a) {
    const std::string ib = integerPart(*b);
    const std::string fb = b->substr(ib.size());
    if (ib == kSmallestInteger) return ib + midpoint("", std::string_view(fb));
    if (ib < *b) return ib;
    const std::string lower = *decrementInteger(ib);  // only the smallest integer has none
    // The smallest integer is no key on its own; go below b inside it instead.
    if (lower == kSmallestInteger) return lower + midpoint("", std::nullopt);
    return lower;
  }

  const std::string ia = integerPart(*a);
  const std::string fa = a->substr(ia.size());
  if (!b) {
    if (auto higher = incrementInteger(ia)) return *higher;
    return ia + midpoint(fa, std::nullopt);
  }

  const std::string ib = integerPart(*b);
  const std::string fb = b->substr(ib.size());
  if (ia == ib) return ia + midpoint(fa, std::string_view(fb));
  // ia sorts below ib, so it is not the largest integer and has a successor.
  const std::string higher = *incrementInteger(ia);
  if (higher < *b) return higher;
  return ia + midpoint(fa, std::nullopt);
}

std::vector<std::string> Indexing::generateNKeysBetween(const Key& a, const Key& b, int n) const {
  if (n < 1) return {};
  if (n == 1) return {generateKeyBetween(a, b)};
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(n));
  if (!b) {
    keys.push_back(generateKeyBetween(a, std::nullopt));
    for (int i = 1; i < n; ++i) keys.push_back(generateKeyBetween(keys.back(), std::nullopt));
    return keys;
  }
  keys.push_back(generateKeyBetween(a, b));
  for (int i = 1; i < n; ++i) keys.push_back(generateKeyBetween(a, keys.back()));
  std::reverse(keys.begin(), keys.end());
  return keys;
}

std::vector<std::string> Indexing::generateNKeys(int n) const {
  return generateNKeysBetween(std::nullopt, std::nullopt, n);
}

const Indexing& indexing() {
  static const Indexing instance;
  return instance;
}

}  // namespace korvel::common
