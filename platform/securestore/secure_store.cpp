#include "platform/securestore/secure_store.h"

#include <iterator>

namespace korvel::securestore {

const ErrorDomain& errorDomain(SecureStoreError) {
  static constexpr std::string_view kNames[] = {"unavailable", "access_denied", "read_failed", "write_failed",
                                                "damaged"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(SecureStoreError::damaged) + 1);
  static constexpr ErrorDomain kDomain{"securestore", kNames};
  return kDomain;
}

}  // namespace korvel::securestore
