#pragma once

// Recognising the bootstrap document in what a mirror answered, and opening it.

#include <optional>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/models/bootstrap_envelope.h"
#include "korvel_app/xboard/services/bootstrap_decryptor.h"

namespace korvel::xboard {

class BootstrapFetcher {
 public:
  // The envelope in `body` and the wrapping it was found in, trying in turn: a JSON object, a
  // JSONP call around one, an HTML page around base64, bare base64, quoted base64. None when
  // nothing matches; never throws.
  static std::optional<BootstrapParseResult> parseBody(std::string_view body);

  // The envelope opened with the bootstrap label and its payload read, normalised and judged
  // usable. Never throws.
  static QCoro::Task<BootstrapDecryptResult> decryptEnvelope(const BootstrapDecryptor& decryptor,
                                                             BootstrapEnvelope envelope);
  static BootstrapDecryptResult decryptEnvelopeNow(const BootstrapDecryptor& decryptor,
                                                   const BootstrapEnvelope& envelope);
};

}  // namespace korvel::xboard
