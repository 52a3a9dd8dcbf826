#pragma once

// Decryption of files in the age v1 format, armoured or binary: for an X25519 identity, or
// with the passphrase of a file encrypted with one (its scrypt recipient).

#include <QByteArray>
#include <stdexcept>

namespace korvel::outside {

// Why a file could not be decrypted: a malformed identity, no stanza for the identity, a
// passphrase that does not open the file or a work factor above the limit, or a damaged or
// truncated file. The message never holds key material, passphrases or plaintext.
class AgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The plaintext of `file` for `secretKey`: the identity ("AGE-SECRET-KEY-1...") or, for a file
// with a scrypt recipient, the passphrase, byte for byte. Nothing of a payload is given back
// unless every chunk of it authenticated.
QByteArray decryptAge(const QByteArray& file, const QByteArray& secretKey);

}  // namespace korvel::outside
