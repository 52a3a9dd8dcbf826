#include "platform/securestore/secure_store.h"

namespace korvel::securestore {

const ErrorDomain& errorDomain(SecureStoreError) {
  static constexpr ErrorDomain kDomain{"securestore", [](int value) -> std::string_view {
                                         switch (static_cast<SecureStoreError>(value)) {
                                           case SecureStoreError::unavailable: return "unavailable";
                                           case SecureStoreError::accessDenied: return "access_denied";
                                           case SecureStoreError::readFailed: return "read_failed";
                                           case SecureStoreError::writeFailed: return "write_failed";
                                           case SecureStoreError::damaged: return "damaged";
                                         }
                                         return "unknown";
                                       }};
  return kDomain;
}

}  // namespace korvel::securestore
