#include "korvel_app/models/digest.h"

#include <stdexcept>

#include <openssl/evp.h>

namespace korvel::models {

namespace {

std::string digestHex(std::string_view bytes, const EVP_MD* type, const char* name) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, type, nullptr) != 1) {
    throw std::runtime_error(std::string(name) + " is not available");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace

std::string md5Hex(std::string_view bytes) { return digestHex(bytes, EVP_md5(), "MD5"); }

std::string sha256Hex(std::string_view bytes) { return digestHex(bytes, EVP_sha256(), "SHA-256"); }

}  // namespace korvel::models
