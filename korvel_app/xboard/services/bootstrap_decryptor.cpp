#include "korvel_app/xboard/services/bootstrap_decryptor.h"

#include <memory>
#include <optional>

#include <gcrypt.h>

#include "korvel_app/xboard/util/base64_text.h"
#include "platform/base/loaded_library.h"

namespace korvel::xboard {

namespace {

constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

// The cipher library, opened with the first document to open. It is libgcrypt: the system
// library of journald's client already maps it into every process of the program, where the
// TLS library would load 4 MB of code for one cipher that no other part of the start uses.
struct CipherLibrary {
  decltype(&::gcry_check_version) checkVersion;
  decltype(&::gcry_control) control;
  decltype(&::gcry_cipher_open) open;
  decltype(&::gcry_cipher_close) close;
  decltype(&::gcry_cipher_setkey) setKey;
  decltype(&::gcry_cipher_setiv) setNonce;
  decltype(&::gcry_cipher_authenticate) authenticate;
  decltype(&::gcry_cipher_decrypt) decrypt;
  decltype(&::gcry_cipher_checktag) checkTag;
};

// The library, initialised, or none where it cannot be loaded.
const CipherLibrary* cipherLibrary() {
  static const std::optional<CipherLibrary> api = []() -> std::optional<CipherLibrary> {
    try {
      static const LoadedLibrary library(KORVEL_LIBGCRYPT_SONAME);
      CipherLibrary c{};
      library.bind("gcry_check_version", c.checkVersion);
      library.bind("gcry_control", c.control);
      library.bind("gcry_cipher_open", c.open);
      library.bind("gcry_cipher_close", c.close);
      library.bind("gcry_cipher_setkey", c.setKey);
      library.bind("gcry_cipher_setiv", c.setNonce);
      library.bind("gcry_cipher_authenticate", c.authenticate);
      library.bind("gcry_cipher_decrypt", c.decrypt);
      library.bind("gcry_cipher_checktag", c.checkTag);
      // Initialised once per process, by whichever user comes first; the key lives in our own
      // memory, so the library's locked pool is not wanted.
      if (!c.control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
        if (!c.checkVersion(GCRYPT_VERSION)) return std::nullopt;
        c.control(GCRYCTL_DISABLE_SECMEM, 0);
        c.control(GCRYCTL_INITIALIZATION_FINISHED, 0);
      }
      return c;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }();
  return api ? &*api : nullptr;
}

struct CipherClose {
  const CipherLibrary* library;
  void operator()(gcry_cipher_hd_t handle) const { library->close(handle); }
};

// Plaintext of AES-256-GCM over `sealed` (nonce, ciphertext, tag), or none when anything,
// the tag above all, does not verify.
std::optional<std::string> openSealed(const DocumentKey& key, std::string_view context, std::string_view sealed) {
  const CipherLibrary* c = cipherLibrary();
  if (!c) return std::nullopt;
  const std::string_view nonce = sealed.substr(0, kNonceBytes);
  const std::string_view body = sealed.substr(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes);
  const std::string_view tag = sealed.substr(sealed.size() - kTagBytes);
  gcry_cipher_hd_t opened = nullptr;
  if (c->open(&opened, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0) != 0) return std::nullopt;
  const std::unique_ptr<gcry_cipher_handle, CipherClose> cipher(opened, CipherClose{c});
  std::string plain(body.size(), '\0');
  if (c->setKey(opened, key.data(), key.size()) != 0 || c->setNonce(opened, nonce.data(), nonce.size()) != 0 ||
      c->authenticate(opened, context.data(), context.size()) != 0 ||
      c->decrypt(opened, plain.data(), plain.size(), body.data(), body.size()) != 0 ||
      c->checkTag(opened, tag.data(), tag.size()) != 0)
    return std::nullopt;
  return plain;
}

}  // namespace

std::string_view decryptFailureLabel(BootstrapDecryptFailure failure) {
  switch (failure) {
    case BootstrapDecryptFailure::schemaIncompatible: return "schema_incompatible";
    case BootstrapDecryptFailure::malformedCiphertext: return "malformed_ciphertext";
    case BootstrapDecryptFailure::decryptError: return "decrypt_error";
    case BootstrapDecryptFailure::payloadParseError: return "payload_parse_error";
    case BootstrapDecryptFailure::payloadEmpty: return "payload_empty";
    case BootstrapDecryptFailure::noKey: return "no_key";
  }
  return "unknown";
}

RawDecryptResult BootstrapDecryptor::decryptNow(std::string_view context, std::string_view ciphertext) const {
  if (!_key) return {BootstrapDecryptFailure::noKey};
  // Either alphabet, here too: a JSON envelope's URL-safe text opens as long as it is padded.
  const std::optional<std::string> sealed = decodeTrimmedBase64(ciphertext);
  // The 28 bytes are the nonce and the tag; the ciphertext between them may be empty.
  if (!sealed || sealed->size() < kNonceBytes + kTagBytes) return {BootstrapDecryptFailure::malformedCiphertext};
  std::optional<std::string> plain = openSealed(*_key, context, *sealed);
  if (!plain) return {BootstrapDecryptFailure::decryptError};
  return {std::move(*plain)};
}

QCoro::Task<RawDecryptResult> BootstrapDecryptor::decrypt(std::string context, std::string ciphertext) const {
  co_return decryptNow(context, ciphertext);
}

}  // namespace korvel::xboard
