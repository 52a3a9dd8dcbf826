#include "korvel_app/models/digest.h"

#include <QCryptographicHash>

namespace korvel::models {

namespace {

// Qt's own digests: the crypto library would load and initialise its providers, about 2 MB
// of a resting process, for two hashes.
std::string digestHex(std::string_view bytes, QCryptographicHash::Algorithm algorithm) {
  return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), algorithm)
      .toHex()
      .toStdString();
}

}  // namespace

std::string md5Hex(std::string_view bytes) { return digestHex(bytes, QCryptographicHash::Md5); }

std::string sha256Hex(std::string_view bytes) { return digestHex(bytes, QCryptographicHash::Sha256); }

}  // namespace korvel::models
