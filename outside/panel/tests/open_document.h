#pragma once

// Opens a document the stand-in sealed, as the client does: nonce, ciphertext and tag under the
// key, with the bootstrap label bound in.

#include <QByteArray>
#include <memory>
#include <optional>

#include <openssl/evp.h>

namespace korvel::outside::panel::testing {

inline std::optional<QByteArray> openDocument(const QByteArray& key, const QByteArray& base64,
                                              const QByteArray& context = "xboard-bootstrap-v1") {
  const QByteArray sealed = QByteArray::fromBase64(base64);
  if (key.size() != 32 || sealed.size() < 28) return std::nullopt;
  const auto bytes = [](const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); };
  const QByteArray body = sealed.mid(12, sealed.size() - 28);
  QByteArray tag = sealed.right(16);
  QByteArray plain(body.size(), '\0');
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int length = 0;
  if (EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(sealed)) != 1 ||
      EVP_DecryptUpdate(cipher.get(), nullptr, &length, bytes(context), int(context.size())) != 1 ||
      EVP_DecryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, bytes(body),
                        int(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &length) != 1)
    return std::nullopt;
  return plain;
}

}  // namespace korvel::outside::panel::testing
