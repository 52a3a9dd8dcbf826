#pragma once

// Opens the panel's AES-256-GCM documents: the bootstrap document and the encrypted
// subscriptions, told apart by a context label bound into the tag. Immutable; any number of
// decryptions may run at once.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/xboard/models/bootstrap_payload.h"

namespace korvel::xboard {

using models::BootstrapDecryptFailure;

// A 32-byte AES key, as the build configuration holds it.
using DocumentKey = std::array<std::uint8_t, 32>;

inline constexpr std::string_view kBootstrapContext = "xboard-bootstrap-v1";
inline constexpr std::string_view kEncryptedSubscriptionContext = "xboard-encrypted-sub-v1";

// The label a failure is reported under ("schema_incompatible", "no_key", ...).
std::string_view decryptFailureLabel(BootstrapDecryptFailure failure);

// The plaintext, or why there is none.
struct RawDecryptResult {
  std::variant<std::string, BootstrapDecryptFailure> value;

  bool ok() const { return value.index() == 0; }
  const std::string& bytes() const { return std::get<0>(value); }
  BootstrapDecryptFailure failure() const { return std::get<1>(value); }
};

// A normalised, usable payload, or why there is none.
struct BootstrapDecryptResult {
  std::variant<BootstrapPayload, BootstrapDecryptFailure> value;

  bool ok() const { return value.index() == 0; }
  const BootstrapPayload& payload() const { return std::get<0>(value); }
  BootstrapDecryptFailure failure() const { return std::get<1>(value); }
};

class BootstrapDecryptor {
 public:
  explicit BootstrapDecryptor(std::optional<DocumentKey> key) : _key(key) {}

  // Trimmed base64 (either alphabet, padded), then nonce (12 bytes), ciphertext and tag (16
  // bytes) with `context` as the additional data. Never throws.
  QCoro::Task<RawDecryptResult> decrypt(std::string context, std::string ciphertext) const;
  // The same, at once.
  RawDecryptResult decryptNow(std::string_view context, std::string_view ciphertext) const;

 private:
  std::optional<DocumentKey> _key;
};

}  // namespace korvel::xboard
