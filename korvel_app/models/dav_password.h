#pragma once

// The WebDAV password. It is a credential of a remote account, so it lives in secure
// storage under kDavPasswordSecretKey, never in the configuration document: the client that
// signs in reads it from there (readDavPassword). Older versions wrote it into the document
// in a scrambled "v1" form (or in the clear); such a password is read once, moved to secure
// storage and cleared from the configuration, and the document is written again without it.

#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/config.h"
#include "platform/base/result.h"

namespace korvel::securestore {
class SecureStore;
}

namespace korvel::models {

inline constexpr std::string_view kDavPasswordSecretKey = "webdav.password";

// The "v1" form older versions stored: "v1.<key>.<data>", base64url with padding, a fresh
// random key each time. It scrambles, it does not encrypt. An empty password gives "". Only
// read back now; the encoder makes documents of those versions.
std::string davPasswordEncode(std::string_view password);

// The password of a stored form. A text that is not "v1" and two more dot-separated parts is
// an old plain password and is returned as it is; a damaged "v1" text gives "".
std::string davPasswordDecode(std::string_view stored);

// When `config` still holds a WebDAV password read from an older document, writes it to
// `store` and returns the configuration without it; the caller then saves the configuration
// so that the document no longer carries it. With nothing to move, the configuration comes
// back unchanged. When the store fails, its error comes back and nothing is saved, so the
// password stays in the stored document and is not lost.
QCoro::Task<Result<Config>> moveDavPasswordToSecureStore(Config config, securestore::SecureStore& store);

// The WebDAV password the client signs in with; nothing when none is stored.
QCoro::Task<Result<std::optional<std::string>>> readDavPassword(securestore::SecureStore& store);

}  // namespace korvel::models
