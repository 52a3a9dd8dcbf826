#include "korvel_app/xboard/services/bootstrap_decryptor.h"

#include <memory>

#include <openssl/evp.h>

#include "korvel_app/xboard/util/base64_text.h"
#include "platform/base/loaded_library.h"

namespace korvel::xboard {

namespace {

constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

// The crypto library, opened with the first document to open: a start with nothing to open
// (no key, no stored document) never loads it.
struct CryptoLibrary {
  decltype(&::EVP_CIPHER_CTX_new) contextNew;
  decltype(&::EVP_CIPHER_CTX_free) contextFree;
  decltype(&::EVP_CIPHER_CTX_ctrl) contextCtrl;
  decltype(&::EVP_aes_256_gcm) aes256Gcm;
  decltype(&::EVP_DecryptInit_ex) decryptInit;
  decltype(&::EVP_DecryptUpdate) decryptUpdate;
  decltype(&::EVP_DecryptFinal_ex) decryptFinal;
};

const CryptoLibrary& crypto() {
  static const CryptoLibrary api = [] {
    static const LoadedLibrary library(KORVEL_LIBCRYPTO_SONAME);
    CryptoLibrary c{};
    library.bind("EVP_CIPHER_CTX_new", c.contextNew);
    library.bind("EVP_CIPHER_CTX_free", c.contextFree);
    library.bind("EVP_CIPHER_CTX_ctrl", c.contextCtrl);
    library.bind("EVP_aes_256_gcm", c.aes256Gcm);
    library.bind("EVP_DecryptInit_ex", c.decryptInit);
    library.bind("EVP_DecryptUpdate", c.decryptUpdate);
    library.bind("EVP_DecryptFinal_ex", c.decryptFinal);
    return c;
  }();
  return api;
}

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { crypto().contextFree(context); }
};

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// Plaintext of AES-256-GCM over `sealed` (nonce, ciphertext, tag), or none when anything,
// the tag above all, does not verify.
std::optional<std::string> openSealed(const DocumentKey& key, std::string_view context, std::string_view sealed) {
  const std::string_view nonce = sealed.substr(0, kNonceBytes);
  const std::string_view body = sealed.substr(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes);
  std::string tag(sealed.substr(sealed.size() - kTagBytes));
  const CryptoLibrary& c = crypto();
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> cipher(c.contextNew());
  if (!cipher) return std::nullopt;
  int length = 0;
  std::string plain(body.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  if (c.decryptInit(cipher.get(), c.aes256Gcm(), nullptr, nullptr, nullptr) != 1 ||
      c.contextCtrl(cipher.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) != 1 ||
      c.decryptInit(cipher.get(), nullptr, nullptr, key.data(), bytesOf(nonce)) != 1 ||
      c.decryptUpdate(cipher.get(), nullptr, &length, bytesOf(context), static_cast<int>(context.size())) != 1 ||
      c.decryptUpdate(cipher.get(), out, &length, bytesOf(body), static_cast<int>(body.size())) != 1 ||
      c.contextCtrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) != 1)
    return std::nullopt;
  int finalLength = 0;
  if (c.decryptFinal(cipher.get(), out + length, &finalLength) != 1) return std::nullopt;
  plain.resize(static_cast<std::size_t>(length + finalLength));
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
  // OpenSSL takes int lengths; no document comes near that.
  if (sealed->size() > static_cast<std::size_t>(INT32_MAX)) return {BootstrapDecryptFailure::malformedCiphertext};
  std::optional<std::string> plain = openSealed(*_key, context, *sealed);
  if (!plain) return {BootstrapDecryptFailure::decryptError};
  return {std::move(*plain)};
}

QCoro::Task<RawDecryptResult> BootstrapDecryptor::decrypt(std::string context, std::string ciphertext) const {
  co_return decryptNow(context, ciphertext);
}

}  // namespace korvel::xboard
