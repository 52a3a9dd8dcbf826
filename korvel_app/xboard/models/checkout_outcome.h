#pragma once

// How a checkout goes on, as the payment page sees it: open an address, show a QR code, the order
// is already paid, or a failure described by its text.

#include <string>
#include <variant>

namespace korvel::xboard {

struct CheckoutRedirect {
  std::string url;
  bool operator==(const CheckoutRedirect&) const = default;
};
struct CheckoutQrCode {
  std::string code;
  bool operator==(const CheckoutQrCode&) const = default;
};
struct CheckoutPaid {
  bool operator==(const CheckoutPaid&) const = default;
};
struct CheckoutFailed {
  std::string message;
  bool operator==(const CheckoutFailed&) const = default;
};

using CheckoutOutcomeUi = std::variant<CheckoutRedirect, CheckoutQrCode, CheckoutPaid, CheckoutFailed>;

}  // namespace korvel::xboard
