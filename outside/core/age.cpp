#include "outside/core/age.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>

#include <QList>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvel::outside {

namespace {

constexpr qsizetype kMaxFile = qsizetype{64} << 20;
constexpr std::size_t kMaxStanzas = 256;
constexpr qsizetype kKeySize = 32;
constexpr qsizetype kFileKeySize = 16;
constexpr qsizetype kTagSize = 16;
constexpr qsizetype kChunkSize = qsizetype{64} << 10;
constexpr qsizetype kNonceSize = 16;
constexpr qsizetype kColumns = 64;
constexpr qsizetype kScryptSaltSize = 16;
// Above this the derivation would need more than 4 GiB: a file asking for it is refused
// before any memory is taken.
constexpr int kMaxScryptLogN = 22;
constexpr quint32 kScryptR = 8;

const QByteArray kVersionLine = QByteArrayLiteral("age-encryption.org/v1");
const QByteArray kArmorBegin = QByteArrayLiteral("-----BEGIN AGE ENCRYPTED FILE-----");
const QByteArray kArmorEnd = QByteArrayLiteral("-----END AGE ENCRYPTED FILE-----");
const QByteArray kSecretKeyPrefix = QByteArrayLiteral("age-secret-key-");
const QByteArray kScryptLabel = QByteArrayLiteral("age-encryption.org/v1/scrypt");

[[noreturn]] void damaged(const char* why) { throw AgeError(std::string("the file is damaged: ") + why); }

// Bytes that hold key material; wiped when they go.
class Secret {
 public:
  explicit Secret(qsizetype size = 0) : _bytes(size, '\0') {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { OPENSSL_cleanse(_bytes.data(), static_cast<size_t>(_bytes.size())); }
  unsigned char* data() { return reinterpret_cast<unsigned char*>(_bytes.data()); }
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(_bytes.constData()); }
  qsizetype size() const { return _bytes.size(); }
  QByteArray& bytes() { return _bytes; }

 private:
  QByteArray _bytes;
};

const unsigned char* bytesOf(const QByteArray& data) {
  return reinterpret_cast<const unsigned char*>(data.constData());
}

// ---- base64 without padding, canonical only, as the header uses it ----

std::optional<QByteArray> unpaddedBase64(const QByteArray& text) {
  if (text.contains('=')) return std::nullopt;
  auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  // Rejects trailing bits that a second encoder would write differently.
  if (decoded.decoded.toBase64(QByteArray::OmitTrailingEquals) != text) return std::nullopt;
  return *decoded;
}

// ---- identity ----

// The 32-byte X25519 scalar of a Bech32 "AGE-SECRET-KEY-1..." identity.
void decodeIdentity(const QByteArray& identity, Secret& scalar) {
  static constexpr char kCharset[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
  const QByteArray trimmed = identity.trimmed();
  const QByteArray lower = trimmed.toLower();
  if ((trimmed != lower && trimmed != trimmed.toUpper()) || !lower.startsWith(kSecretKeyPrefix)) {
    throw AgeError("the age secret key is malformed");
  }
  const qsizetype separator = lower.lastIndexOf('1');
  if (separator != kSecretKeyPrefix.size() || lower.size() - separator - 1 < 7) {
    throw AgeError("the age secret key is malformed");
  }
  std::vector<quint8> values;
  for (qsizetype i = separator + 1; i < lower.size(); ++i) {
    const char* at = std::char_traits<char>::find(kCharset, 32, lower[i]);
    if (!at) throw AgeError("the age secret key is malformed");
    values.push_back(static_cast<quint8>(at - kCharset));
  }
  quint32 check = 1;
  const auto step = [&check](quint8 value) {
    static constexpr quint32 kGenerator[] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
    const quint32 top = check >> 25;
    check = ((check & 0x1ffffff) << 5) ^ value;
    for (int i = 0; i < 5; ++i) {
      if ((top >> i) & 1) check ^= kGenerator[i];
    }
  };
  const QByteArray hrp = lower.left(separator);
  for (char c : hrp) step(static_cast<quint8>(c) >> 5);
  step(0);
  for (char c : hrp) step(static_cast<quint8>(c) & 31);
  for (quint8 value : values) step(value);
  if (check != 1) throw AgeError("the age secret key is malformed (checksum)");
  values.resize(values.size() - 6);

  QByteArray& out = scalar.bytes();
  out.clear();
  quint32 accumulator = 0;
  int bits = 0;
  for (quint8 value : values) {
    accumulator = (accumulator << 5) | value;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.append(static_cast<char>((accumulator >> bits) & 0xff));
    }
  }
  OPENSSL_cleanse(&accumulator, sizeof accumulator);
  if (bits >= 5 || out.size() != kKeySize) throw AgeError("the age secret key is malformed");
}

// ---- primitives ----

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct KdfFree {
  void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

[[noreturn]] void cryptoFailure() { throw AgeError("the cryptographic library failed"); }

void hkdf(const Secret& key, const QByteArray& salt, const char* info, Secret& out) {
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) cryptoFailure();
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) cryptoFailure();
  char digest[] = "SHA256";
  std::vector<OSSL_PARAM> params;
  params.push_back(OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0));
  params.push_back(OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(key.data()),
                                                     static_cast<size_t>(key.size())));
  // Without a salt HKDF uses a block of zeros, which is what an empty salt means.
  if (!salt.isEmpty()) {
    params.push_back(OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.constData()),
                                                       static_cast<size_t>(salt.size())));
  }
  params.push_back(OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info), std::strlen(info)));
  params.push_back(OSSL_PARAM_construct_end());
  if (EVP_KDF_derive(ctx.get(), out.data(), static_cast<size_t>(out.size()), params.data()) != 1) cryptoFailure();
}

// False when the ciphertext does not authenticate.
bool openChaCha(const Secret& key, const unsigned char* nonce, const unsigned char* sealed, qsizetype sealedSize,
                unsigned char* plain) {
  if (sealedSize < kTagSize) return false;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce) != 1) {
    cryptoFailure();
  }
  const int length = static_cast<int>(sealedSize - kTagSize);
  int written = 0;
  if (length > 0 && EVP_DecryptUpdate(ctx.get(), plain, &written, sealed, length) != 1) return false;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTagSize, const_cast<unsigned char*>(sealed + length)) !=
      1) {
    cryptoFailure();
  }
  int last = 0;
  return EVP_DecryptFinal_ex(ctx.get(), plain + written, &last) == 1;
}

// ---- header ----

struct Stanza {
  QList<QByteArray> arguments;  // the first is the type
  QByteArray body;
};

struct Header {
  std::vector<Stanza> stanzas;
  QByteArray macInput;  // the header up to and including "---"
  QByteArray mac;
  qsizetype payloadStart = 0;
};

Header parseHeader(const QByteArray& data) {
  Header header;
  qsizetype at = 0;
  const auto nextLine = [&]() -> QByteArray {
    const qsizetype end = data.indexOf('\n', at);
    if (end < 0) damaged("the header ends early");
    QByteArray line = data.mid(at, end - at);
    at = end + 1;
    return line;
  };
  if (nextLine() != kVersionLine) throw AgeError("not an age v1 file");
  while (true) {
    const qsizetype lineStart = at;
    const QByteArray line = nextLine();
    if (line.startsWith("--- ")) {
      header.macInput = data.left(lineStart + 3);
      const auto mac = unpaddedBase64(line.mid(4));
      if (!mac || mac->size() != 32) damaged("the header MAC is malformed");
      header.mac = *mac;
      header.payloadStart = at;
      return header;
    }
    if (!line.startsWith("-> ")) damaged("a header line is malformed");
    if (header.stanzas.size() >= kMaxStanzas) damaged("too many recipients");
    Stanza stanza;
    stanza.arguments = line.mid(3).split(' ');
    for (const QByteArray& argument : stanza.arguments) {
      if (argument.isEmpty()) damaged("a recipient line is malformed");
    }
    QByteArray body;
    while (true) {
      const QByteArray bodyLine = nextLine();
      if (bodyLine.size() > kColumns) damaged("a recipient body line is too long");
      body += bodyLine;
      if (bodyLine.size() < kColumns) break;
    }
    const auto decoded = unpaddedBase64(body);
    if (!decoded) damaged("a recipient body is not base64");
    stanza.body = *decoded;
    header.stanzas.push_back(std::move(stanza));
  }
}

// The binary form of an armoured file; a binary file as it is.
QByteArray dearmor(const QByteArray& file) {
  const QByteArray trimmed = file.trimmed();
  if (!trimmed.startsWith(kArmorBegin)) return file;
  QList<QByteArray> lines = trimmed.split('\n');
  for (QByteArray& line : lines) {
    if (line.endsWith('\r')) line.chop(1);
  }
  if (lines.size() < 3 || lines.first() != kArmorBegin || lines.last() != kArmorEnd) {
    damaged("the armour is not closed");
  }
  QByteArray text;
  for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
    if (lines[i].size() > kColumns || (lines[i].size() < kColumns && i + 2 < lines.size())) {
      damaged("an armour line has the wrong length");
    }
    text += lines[i];
  }
  auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || text.size() % 4 != 0) damaged("the armour is not base64");
  return *decoded;
}

// The file key from one X25519 stanza, or nothing when it is not for this identity.
bool unwrapX25519(const Stanza& stanza, const Pkey& identity, const QByteArray& recipient, Secret& fileKey) {
  if (stanza.arguments.size() != 2) damaged("an X25519 recipient line is malformed");
  const auto share = unpaddedBase64(stanza.arguments[1]);
  if (!share || share->size() != kKeySize) damaged("an X25519 share is malformed");
  if (stanza.body.size() != kFileKeySize + kTagSize) damaged("an X25519 body has the wrong size");

  Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytesOf(*share), static_cast<size_t>(share->size())));
  if (!peer) damaged("an X25519 share is malformed");
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(identity.get(), nullptr));
  Secret shared(kKeySize);
  size_t sharedSize = static_cast<size_t>(shared.size());
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), shared.data(), &sharedSize) != 1 || sharedSize != size_t(kKeySize)) {
    // OpenSSL refuses a low-order share that would give an all-zero secret.
    damaged("an X25519 share is invalid");
  }
  Secret wrapKey(kKeySize);
  hkdf(shared, *share + recipient, "age-encryption.org/v1/X25519", wrapKey);
  static constexpr std::array<unsigned char, 12> kZeroNonce{};
  return openChaCha(wrapKey, kZeroNonce.data(), bytesOf(stanza.body), stanza.body.size(), fileKey.data());
}

// The work factor of a scrypt stanza: a decimal without leading zeros, 1 … kMaxScryptLogN.
int scryptLogN(const QByteArray& text) {
  if (text.isEmpty() || text.size() > 2 || text[0] == '0') damaged("a scrypt work factor is malformed");
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') damaged("a scrypt work factor is malformed");
    value = value * 10 + (c - '0');
  }
  if (value > kMaxScryptLogN) {
    throw AgeError("the passphrase work factor " + std::to_string(value) + " is above the limit of " +
                   std::to_string(kMaxScryptLogN));
  }
  return value;
}

void scrypt(const QByteArray& passphrase, const QByteArray& salt, int logN, Secret& out) {
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "SCRYPT", nullptr));
  if (!kdf) cryptoFailure();
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) cryptoFailure();
  std::uint64_t n = std::uint64_t{1} << logN;
  quint32 r = kScryptR;
  quint32 p = 1;
  // What the derivation takes at the highest factor accepted; the library's default is lower.
  std::uint64_t maxMemory = 128 * std::uint64_t{kScryptR} * ((std::uint64_t{1} << kMaxScryptLogN) + 3);
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(passphrase.constData()),
                                        static_cast<size_t>(passphrase.size())),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.constData()),
                                        static_cast<size_t>(salt.size())),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &maxMemory),
      OSSL_PARAM_construct_end()};
  if (EVP_KDF_derive(ctx.get(), out.data(), static_cast<size_t>(out.size()), params) != 1) cryptoFailure();
}

// The file key from the scrypt stanza, or nothing when the passphrase is not the file's.
bool unwrapScrypt(const Stanza& stanza, const QByteArray& passphrase, Secret& fileKey) {
  if (stanza.arguments.size() != 3) damaged("a scrypt recipient line is malformed");
  const auto salt = unpaddedBase64(stanza.arguments[1]);
  if (!salt || salt->size() != kScryptSaltSize) damaged("a scrypt salt is malformed");
  const int logN = scryptLogN(stanza.arguments[2]);
  if (stanza.body.size() != kFileKeySize + kTagSize) damaged("a scrypt body has the wrong size");
  Secret wrapKey(kKeySize);
  scrypt(passphrase, kScryptLabel + *salt, logN, wrapKey);
  static constexpr std::array<unsigned char, 12> kZeroNonce{};
  return openChaCha(wrapKey, kZeroNonce.data(), bytesOf(stanza.body), stanza.body.size(), fileKey.data());
}

// The file key for an X25519 identity.
void unwrapForIdentity(const Header& header, const QByteArray& secretKey, Secret& fileKey) {
  Secret scalar;
  decodeIdentity(secretKey, scalar);
  const Pkey identity(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, scalar.data(), static_cast<size_t>(scalar.size())));
  if (!identity) throw AgeError("the age secret key is malformed");
  QByteArray recipient(kKeySize, '\0');
  size_t recipientSize = kKeySize;
  if (EVP_PKEY_get_raw_public_key(identity.get(), reinterpret_cast<unsigned char*>(recipient.data()), &recipientSize) !=
      1) {
    cryptoFailure();
  }
  QList<QByteArray> otherTypes;
  for (const Stanza& stanza : header.stanzas) {
    if (stanza.arguments.first() != "X25519") {
      otherTypes.append(stanza.arguments.first());
      continue;
    }
    if (unwrapX25519(stanza, identity, recipient, fileKey)) return;
  }
  if (otherTypes.size() == qsizetype(header.stanzas.size())) {
    throw AgeError("the file has no X25519 recipient (it has: " + otherTypes.join(", ").toStdString() + ")");
  }
  throw AgeError("the age secret key does not match any recipient of the file");
}

}  // namespace

QByteArray decryptAge(const QByteArray& file, const QByteArray& secretKey) {
  if (file.size() > kMaxFile) throw AgeError("the file is larger than 64 MiB");
  const QByteArray data = dearmor(file);
  const Header header = parseHeader(data);

  Secret fileKey(kFileKeySize);
  const auto scryptStanza = std::find_if(header.stanzas.begin(), header.stanzas.end(),
                                         [](const Stanza& stanza) { return stanza.arguments.first() == "scrypt"; });
  if (scryptStanza != header.stanzas.end()) {
    // A passphrase file has that one recipient and no other.
    if (header.stanzas.size() != 1) damaged("a scrypt recipient is not the only one");
    if (!unwrapScrypt(*scryptStanza, secretKey, fileKey)) throw AgeError("the passphrase does not match the file");
  } else {
    unwrapForIdentity(header, secretKey, fileKey);
  }

  Secret macKey(kKeySize);
  hkdf(fileKey, {}, "header", macKey);
  std::array<unsigned char, 32> mac{};
  unsigned int macSize = 0;
  if (!HMAC(EVP_sha256(), macKey.data(), static_cast<int>(macKey.size()), bytesOf(header.macInput),
            static_cast<size_t>(header.macInput.size()), mac.data(), &macSize)) {
    cryptoFailure();
  }
  if (macSize != mac.size() || CRYPTO_memcmp(mac.data(), header.mac.constData(), mac.size()) != 0) {
    damaged("the header MAC does not match");
  }

  if (data.size() - header.payloadStart < kNonceSize) damaged("the payload nonce is missing");
  const QByteArray nonce = data.mid(header.payloadStart, kNonceSize);
  Secret payloadKey(kKeySize);
  hkdf(fileKey, nonce, "payload", payloadKey);

  const qsizetype start = header.payloadStart + kNonceSize;
  const qsizetype sealedSize = data.size() - start;
  if (sealedSize < kTagSize) damaged("the payload is truncated");
  QByteArray plain(sealedSize, '\0');
  qsizetype plainSize = 0;
  std::array<unsigned char, 12> chunkNonce{};
  quint64 counter = 0;
  for (qsizetype at = start; at < data.size(); ++counter) {
    const qsizetype size = std::min(kChunkSize + kTagSize, data.size() - at);
    const bool last = at + size == data.size();
    if (size < kTagSize || (last && size == kTagSize && counter > 0)) damaged("the payload is truncated");
    for (int i = 0; i < 8; ++i) chunkNonce[10 - i] = static_cast<unsigned char>((counter >> (8 * i)) & 0xff);
    chunkNonce[11] = last ? 1 : 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data()) + plainSize;
    if (!openChaCha(payloadKey, chunkNonce.data(), bytesOf(data) + at, size, out)) {
      OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
      damaged(last ? "the last payload chunk does not authenticate (damaged or truncated)"
                   : "a payload chunk does not authenticate");
    }
    plainSize += size - kTagSize;
    at += size;
  }
  plain.truncate(plainSize);
  return plain;
}

}  // namespace korvel::outside
