#pragma once

// The bootstrap document as a mirror serves it: a version and the ciphertext in base64, which
// the decryptor opens (services/bootstrap_decryptor.h).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/records/any_value.h"
#include "platform/records/record.h"

namespace korvel::xboard {

// The longest ciphertext an envelope may hold: that of the largest document a mirror's answer
// may carry, so that a cached document or the fallback asset holds no more than a fetched one.
inline constexpr std::size_t kMaxBootstrapCiphertextBytes = 10 * 1024 * 1024;

struct BootstrapEnvelope {
  std::int64_t schemaVersion = 1;
  std::string encrypted;

  // Exactly "schema_version" and "encrypted".
  Json toJson() const;
  // The strict reading of the cached document and the fallback asset: "schema_version" a
  // number (cut to its integer part), "encrypted" text of at most kMaxBootstrapCiphertextBytes;
  // anything else throws records::DecodeError.
  static BootstrapEnvelope fromJson(const Json& json);

  KORVEL_RECORD(BootstrapEnvelope, schemaVersion, encrypted)
};

// An envelope found in a fetched body, and the wrapping it was found in: "json_envelope",
// "jsonp_wrapped", "html_wrapped", "raw_base64" or "quoted_base64".
struct BootstrapParseResult {
  BootstrapEnvelope envelope;
  std::string parsePath;

  KORVEL_RECORD(BootstrapParseResult, envelope, parsePath)
};

}  // namespace korvel::xboard
