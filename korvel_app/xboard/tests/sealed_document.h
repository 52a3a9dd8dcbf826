#pragma once

// Seals a document as the panel service does: nonce, AES-256-GCM ciphertext under a context
// label, tag.

#include <memory>
#include <string>
#include <string_view>

#include <QByteArray>
#include <openssl/evp.h>

#include "korvel_app/xboard/services/bootstrap_decryptor.h"

namespace korvel::xboard::testing {

inline DocumentKey documentKey(std::uint8_t seed = 1) {
  DocumentKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return key;
}

inline std::string sealedBytes(const DocumentKey& key, std::string_view context, std::string_view plain,
                               std::string_view nonce = "0123456789ab") {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const auto u = [](std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  int n = 0;
  std::string out(plain.size(), '\0');
  EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, key.data(), u(nonce));
  EVP_EncryptUpdate(c.get(), nullptr, &n, u(context), static_cast<int>(context.size()));
  EVP_EncryptUpdate(c.get(), reinterpret_cast<unsigned char*>(out.data()), &n, u(plain), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(c.get(), nullptr, &n);
  std::string tag(16, '\0');
  EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data());
  return std::string(nonce) + out + tag;
}

inline std::string toBase64(std::string_view bytes, bool urlSafe = false) {
  const auto options = urlSafe ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding;
  return QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64(options).toStdString();
}

}  // namespace korvel::xboard::testing
