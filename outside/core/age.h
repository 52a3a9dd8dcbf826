#pragma once

// Decryption of files in the age v1 format for X25519 identities, armoured or binary.

#include <QByteArray>
#include <stdexcept>

namespace korvel::outside {

// Why a file could not be decrypted: a malformed identity, no stanza for the identity, or a
// damaged or truncated file. The message never holds key material or plaintext.
class AgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The plaintext of `file` for the identity `secretKey` ("AGE-SECRET-KEY-1..."). Nothing of a
// payload is given back unless every chunk of it authenticated.
QByteArray decryptAge(const QByteArray& file, const QByteArray& secretKey);

}  // namespace korvel::outside
